#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/error/Error.h"

namespace tessary::detail {

using Bytes = std::vector<std::uint8_t>;

// Closes the descriptor at scope end.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Everything left to read from the descriptor; an error (EFBIG) once it holds more than
// `maximumSize` bytes, so that a file that grows while it is read stays bounded.
std::expected<Bytes, platform::Error> readToEnd(int fd, std::size_t maximumSize);

// The whole file, not following a symbolic link in its last component; absent when there is no
// file.
std::expected<std::optional<Bytes>, platform::Error> readFileIfPresent(const std::filesystem::path& file,
                                                                       std::size_t maximumSize);

// Replaces the file so that a reader, or the disk after a crash, holds the old or the new
// content whole: a temporary file of mode 0600 in the same (existing) folder, fsync, rename,
// fsync of the folder, so that the rename itself is durable.
std::expected<void, platform::Error> replaceFileAtomically(const std::filesystem::path& file,
                                                           std::span<const std::uint8_t> contents);

}  // namespace tessary::detail
