#include "spreadsheet/xlsx/PartPieces.h"

#include <algorithm>
#include <functional>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/XmlPieces.h"
#include "util/Tr.h"

namespace spreadsheet::xlsx {

PartPieces::PartPieces(std::shared_ptr<const zip::ZipPackage> package, const std::string& partName,
                       std::string label, std::string_view listName, std::string_view itemName)
    : package_(std::move(package)),
      stream_(package_->OpenStream(partName)),
      label_(std::move(label)) {
    const std::string noList = "the part has no " + std::string(listName);
    std::string prefix;
    std::size_t start = std::string::npos;
    while ((start = FindStartTag(pending_, listName, prefix)) == std::string::npos ||
           pending_.find('>', start) == std::string::npos) {
        if (pending_.size() > kMaxMarkupBeforeList)
            Fail(noList);
        if (!stream_->ReadMore(pending_, kPieceBytes))
            Fail(noList);
    }
    const std::size_t tagEnd = pending_.find('>', start) + 1;
    rootName_ = FirstElementName(pending_);
    const bool emptyList = pending_[tagEnd - 2] == '/';
    listEnd_ = "</" + prefix + std::string(listName) + ">";
    itemStart_ = "<" + prefix + std::string(itemName);
    head_ = pending_.substr(0, tagEnd);
    if (!emptyList)
        head_ += listEnd_;
    // A list that is its root (the shared strings) is closed by the list's end tag.
    if (start != pending_.find('<' + rootName_))
        head_ += "</" + rootName_ + ">";
    pending_.erase(0, tagEnd);
    if (emptyList)
        pending_.insert(0, listEnd_);  // what follows is read as what follows the list
}

void PartPieces::Fail(const std::string& reason) const {
    throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(label_).Arg(reason));
}

bool PartPieces::Next(std::string& piece) {
    for (;;) {
        if (!streamEnded_)
            streamEnded_ = !stream_->ReadMore(pending_, kPieceBytes);
        const std::size_t from =
            endSearchedTo_ > listEnd_.size() ? endSearchedTo_ - listEnd_.size() : 0;
        // Skipping ahead by the end tag's length: a plain search stops at every '<'.
        const std::boyer_moore_horspool_searcher endTag(listEnd_.cbegin(), listEnd_.cend());
        const auto found = std::search(pending_.cbegin() + static_cast<std::ptrdiff_t>(from),
                                       pending_.cend(), endTag);
        const std::size_t end = found == pending_.cend()
                                    ? std::string::npos
                                    : static_cast<std::size_t>(found - pending_.cbegin());
        endSearchedTo_ = pending_.size();
        if (end != std::string::npos) {
            piece.assign(pending_, 0, end);
            pending_.erase(0, end + listEnd_.size());
            return false;
        }
        if (streamEnded_)
            Fail("the element " + listEnd_.substr(2, listEnd_.size() - 3) + " does not end");
        const std::size_t cut = LastStartTagAfterFirst(pending_, itemStart_);
        if (cut != std::string::npos) {
            piece.assign(pending_, 0, cut);
            pending_.erase(0, cut);
            endSearchedTo_ = pending_.size();
            return true;
        }
    }
}

std::string PartPieces::Rest() {
    std::string rest = "<" + rootName_ + ">";
    rest += pending_;
    pending_ = std::string();
    while (!streamEnded_)
        streamEnded_ = !stream_->ReadMore(rest, kPieceBytes);
    stream_.reset();
    return rest;
}

}  // namespace spreadsheet::xlsx
