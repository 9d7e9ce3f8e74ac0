#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/zip/ZipPackage.h"

namespace spreadsheet::xlsx {

// A part that holds one long list of sibling elements (a worksheet's rows, the shared
// strings), read a piece at a time: decompressed as it is read, and handed out in pieces of
// whole list items, each of which parses on its own. The items never nest in themselves, so a
// piece is cut where an item's start tag begins.
class PartPieces {
  public:
    // The markup decompressed at a time, and the most that may come before the list.
    static constexpr std::size_t kPieceBytes = 256 * 1024;
    static constexpr std::size_t kMaxMarkupBeforeList = 64 * 1024 * 1024;

    // Reads the part up to the start tag of the list element `listName` (with the prefix it
    // has, its items named `itemName`). Throws SpreadsheetError naming `label` when the part
    // has no such element.
    PartPieces(std::shared_ptr<const zip::ZipPackage> package, const std::string& partName,
               std::string label, std::string_view listName, std::string_view itemName);

    // The markup before the list, with the list's start tag and the end tags that close it and
    // the part's root element: it parses on its own.
    const std::string& head() const { return head_; }
    // The root element's name as the part writes it.
    const std::string& rootName() const { return rootName_; }

    // The next piece of whole items into `piece`; false once the list has ended, `piece` then
    // holding its last items.
    bool Next(std::string& piece);
    // What follows the list, read to the part's end, inside a start tag of the root element so
    // that it parses on its own. Only after Next gave false.
    std::string Rest();

    [[noreturn]] void Fail(const std::string& reason) const;

  private:
    std::shared_ptr<const zip::ZipPackage> package_;  // before the stream, which reads through it
    std::unique_ptr<zip::ZipPackage::EntryStream> stream_;
    std::string label_;
    std::string head_;
    std::string rootName_;
    std::string itemStart_;  // "<row", with the list's prefix
    std::string listEnd_;    // "</sheetData>", with its prefix
    std::string pending_;    // markup read and not yet handed out, from an item's start
    std::size_t endSearchedTo_ = 0;
    bool streamEnded_ = false;
};

}  // namespace spreadsheet::xlsx
