// Lexical operations on path text shared by entry_ref, BPath and BEntry. None of them touches the
// file system except `absolute_path`, which reads the current working folder.
#pragma once

#include <string>
#include <string_view>

namespace storage_path {

// Resolves "." and ".." and removes duplicate and trailing slashes without looking at the file
// system, so a ".." after a symbolic link goes to the link's folder, not the target's. ".." at the
// root stays at the root; a relative path keeps leading ".." it cannot resolve. "" stays "".
std::string normalize(std::string_view path);

// `path` made absolute against the current working folder (unchanged when already absolute),
// then normalised. "" when `path` is empty or the working folder cannot be read.
std::string absolute_path(std::string_view path);

// The last component of a normalised absolute path ("/" for the root).
std::string_view leaf(std::string_view path);

// The folder of a normalised absolute path; "" for the root, which has none.
std::string parent(std::string_view path);

}  // namespace storage_path
