#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/Env.h"

namespace util {

// The POSIX file behind Env::Default()'s NewRandomAccessFile: read with pread, so a file is
// never mapped (a file another program cuts short gives a read error, not a signal).
std::unique_ptr<RandomAccessFile> OpenPosixRandomAccessFile(const std::string& path,
                                                            std::uint64_t maxBytes);

// A file's bytes held in memory, served as a random-access file.
std::unique_ptr<RandomAccessFile> RandomAccessFileInMemory(std::string bytes);

}  // namespace util
