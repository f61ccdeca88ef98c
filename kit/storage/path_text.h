// Lexical operations on path text shared by entry_ref, BPath and BEntry. Only `absolute_path`
// looks outside its argument, to read the current working folder.
#pragma once

#include <string>
#include <string_view>

namespace kit::storage_path {

// Resolves "." and ".." and removes duplicate and trailing slashes without looking at the file
// system, so a ".." after a symbolic link goes to the link's folder, not the target's. ".." at the
// root stays at the root; a relative path keeps the leading ".." it cannot resolve and becomes "."
// when nothing is left. "" stays "".
std::string normalize(std::string_view path);

// `path` made absolute against the current working folder (unchanged when already absolute),
// then normalised. "" when `path` is empty or the working folder cannot be read.
std::string absolute_path(std::string_view path);

// The text after the last slash, trailing slashes ignored; "" for the root and for "".
std::string_view leaf(std::string_view path);

// The text before the last component, trailing slashes ignored: "/a" for "/a/b", "/" for "/a",
// "" for the root and for a path of one relative component.
std::string parent(std::string_view path);

// `folder` + "/" + `name`, with no second slash when `folder` already ends in one.
std::string join(std::string_view folder, std::string_view name);

}  // namespace kit::storage_path
