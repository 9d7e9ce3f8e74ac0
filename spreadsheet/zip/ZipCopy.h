#pragma once

#include <optional>
#include <string>

#include "spreadsheet/zip/ZipPackage.h"

namespace spreadsheet::zip {

// Writes a new zip archive from `original` (already opened and checked by libzip): every entry
// not in `changes` is copied as its original bytes (local header, compressed data, data
// descriptor, central directory record), the changed ones are written as they come (deflated
// first when they come as text) or left out, new ones appended. Nothing when the archive is one
// this copy does not handle (zip64, several disks, an inconsistent directory): the caller then lets
// libzip write it.
std::optional<std::string> RewriteByCopying(const std::string& original,
                                            const PackageChanges& changes);

}  // namespace spreadsheet::zip
