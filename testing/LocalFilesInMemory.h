#pragma once

#include <QByteArray>

namespace orvelle::testing {

// While it lives, temporary folders made by the test (this computer's history, its sync state) sit in
// memory where the system has a memory file system, so that an fsync there costs nothing. For tests that
// measure how long the window stands still while a shared folder is worked on: the local writes are
// then not timed with the latency of a disk that other tests keep busy. Shared folders the test makes
// while it lives go to memory too; their work is off the window's thread either way.
class LocalFilesInMemory {
public:
    LocalFilesInMemory();
    ~LocalFilesInMemory();
    LocalFilesInMemory(const LocalFilesInMemory&) = delete;
    LocalFilesInMemory& operator=(const LocalFilesInMemory&) = delete;

private:
    bool hadTemp_ = false;
    QByteArray temp_;
};

}  // namespace orvelle::testing
