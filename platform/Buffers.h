#pragma once

#include <QByteArray>

namespace orvelle::platform {

// Sets the size of a buffer that is used again and again, growing its storage by a sixteenth more
// than needed instead of the doubling of a plain resize. Buffers of megabytes that double are mapped
// afresh by the allocator on every use, and every fresh page costs a fault.
inline void resizeBuffer(QByteArray& buffer, qsizetype size) {
    if (!buffer.isDetached() || size > buffer.capacity()) buffer.reserve(size + size / 16);
    buffer.resize(size);
}

// A large scratch buffer lent for the length of one piece of work and then kept for the next one,
// whoever does it: work on megabytes (a whole history read, opened, encoded and sealed) then reuses
// memory the process already has instead of faulting in fresh pages every time. Any thread may use
// one; the process keeps only a few.
class ScratchBuffer {
public:
    ScratchBuffer();
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    QByteArray& bytes() { return bytes_; }

private:
    QByteArray bytes_;
};

}  // namespace orvelle::platform
