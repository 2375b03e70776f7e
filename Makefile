# The two commands of the README: `make run` and `make test`. Both install missing packages first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@scripts/install-deps

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what it starts: the program and the identity library it loads, none of the test suite.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target orvelle quorrel
	$(BUILD)/bin/orvelle

test: build
	@scripts/run-tests $(BUILD)

bench: build
	@for b in $(BUILD)/bin/*_bench; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(BUILD)-*
