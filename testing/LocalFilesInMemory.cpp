/*
 * Points TMPDIR at the memory file system for the object's lifetime, if that folder exists and is
 * writable, and puts the earlier state back afterwards.
 */
#include "testing/LocalFilesInMemory.h"

#include <QFileInfo>
#include <QtGlobal>

namespace orvelle::testing {

namespace {
constexpr char kMemoryFolder[] = "/dev/shm";
}

LocalFilesInMemory::LocalFilesInMemory() : hadTemp_(qEnvironmentVariableIsSet("TMPDIR")), temp_(qgetenv("TMPDIR")) {
    const QFileInfo memory(QString::fromLatin1(kMemoryFolder));
    if (memory.isDir() && memory.isWritable()) qputenv("TMPDIR", kMemoryFolder);
}

LocalFilesInMemory::~LocalFilesInMemory() {
    // A variable that was not set is removed again, not left empty.
    if (hadTemp_) qputenv("TMPDIR", temp_);
    else qunsetenv("TMPDIR");
}

}  // namespace orvelle::testing
