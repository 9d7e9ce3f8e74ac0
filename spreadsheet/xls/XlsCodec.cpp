#include "spreadsheet/xls/XlsCodec.h"

#include <algorithm>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "util/SafeSave.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kGeneralFormat = 0;
constexpr std::size_t kMaxXfs = 4050;  // what Excel 97-2003 takes
constexpr std::size_t kXfFormatOffset = 2;
constexpr std::size_t kXfUsedAttributesOffset = 9;
constexpr std::uint8_t kXfUsesOwnNumberFormat = 0x04;
constexpr std::size_t kXfProtectionOffset = 4;
constexpr std::uint16_t kXfLocked = 0x0001;

}  // namespace

XlsCodec::XlsCodec(XlsDocument document, std::string fileBytes, XlsContainer container,
                   const Workbook& workbook)
    : document_(std::move(document)),
      fileBytes_(std::move(fileBytes)),
      container_(std::move(container)) {
    for (std::size_t i = 0; i < document_.sheets.size(); ++i) {
        const int index = document_.sheets[i].worksheetIndex;
        if (index >= 0)
            sheetOf_[&workbook.worksheet(index)] = i;
    }
    // Reading a cell asks for its style's kind: classify each XF's format once.
    kinds_.reserve(document_.xfs.size());
    for (std::size_t i = 0; i < document_.xfs.size(); ++i)
        kinds_.push_back(document_.formats.KindOf(FormatOf(static_cast<std::uint32_t>(i))));
}

const char* XlsCodec::formatName() const {
    return document_.version == BiffVersion::Biff8 ? "Excel 97-2003 workbook (BIFF8)"
                                                   : "Excel 5.0/95 workbook (BIFF5)";
}

const std::string* XlsCodec::XfBytes(std::uint32_t style) const {
    style = XfShownFor(style, document_.xfs.size() + document_.addedXfs.size());
    if (style < document_.xfs.size())
        return &document_.xfs[style].bytes;
    const std::size_t added = style - document_.xfs.size();
    if (added < document_.addedXfs.size())
        return &document_.addedXfs[added];
    return nullptr;
}

std::uint16_t XlsCodec::FormatOf(std::uint32_t style) const {
    const std::string* xf = XfBytes(style);
    return xf && xf->size() >= kXfFormatOffset + 2 ? GetU16(*xf, kXfFormatOffset) : kGeneralFormat;
}

NumberKind XlsCodec::NumberKindOf(std::uint32_t style) const {
    style = XfShownFor(style, kinds_.size());
    return style < kinds_.size() ? kinds_[style] : document_.formats.KindOf(kGeneralFormat);
}

bool XlsCodec::IsGeneralStyle(std::uint32_t style) const {
    return document_.formats.IsGeneral(FormatOf(style));
}

bool XlsCodec::IsLockedStyle(std::uint32_t style) const {
    const std::string* xf = XfBytes(style);
    if (!xf || xf->size() < kXfProtectionOffset + 2)
        return true;
    return (GetU16(*xf, kXfProtectionOffset) & kXfLocked) != 0;
}

std::uint32_t XlsCodec::StyleForNewCell(const Worksheet& sheet, std::int32_t row,
                                        std::int32_t column) const {
    const std::uint32_t fallback = XfShownFor(kDefaultCellXf, document_.xfs.size());
    auto it = sheetOf_.find(&sheet);
    if (it == sheetOf_.end() || row < 1 || column < 1 || row > limits().rows)
        return fallback;
    return document_.sheets[it->second].newCellStyles.StyleAt(row, column, fallback);
}

std::uint32_t XlsCodec::DateStyleFor(std::uint32_t style, DateTimeKind kind) {
    const auto key = std::make_pair(style, kind);
    if (auto known = dateStyles_.find(key); known != dateStyles_.end())
        return known->second;
    const std::uint32_t answer = FindOrAddDateStyle(style, kind);
    dateStyles_.emplace(key, answer);
    return answer;
}

std::uint32_t XlsCodec::FindOrAddDateStyle(std::uint32_t style, DateTimeKind kind) {
    const std::string* base = XfBytes(style);  // the default cell XF for a missing one
    if (!base || base->size() < kXfUsedAttributesOffset + 1)
        return style;
    std::uint32_t freeFrom = 0;
    for (const XfEntry& xf : document_.xfs)
        freeFrom = std::max<std::uint32_t>(freeFrom, xf.formatId + 1u);
    const auto formatId =
        static_cast<std::uint16_t>(document_.formats.IdForWritten(kind, freeFrom));
    if (FormatOf(style) == formatId)
        return style;
    std::string wanted = *base;
    PutU16At(wanted, kXfFormatOffset, formatId);
    if (document_.version == BiffVersion::Biff8) {
        wanted[kXfUsedAttributesOffset] =
            static_cast<char>(wanted[kXfUsedAttributesOffset] | kXfUsesOwnNumberFormat);
    }
    const std::size_t total = document_.xfs.size() + document_.addedXfs.size();
    // An XF that differs only in the flag saying its format is its own shows the same.
    auto sameLook = [&](std::string candidate) {
        if (candidate.size() != wanted.size())
            return false;
        if (document_.version == BiffVersion::Biff8) {
            candidate[kXfUsedAttributesOffset] =
                static_cast<char>(candidate[kXfUsedAttributesOffset] | kXfUsesOwnNumberFormat);
        }
        return candidate == wanted;
    };
    for (std::size_t i = 0; i < total; ++i)
        if (sameLook(*XfBytes(static_cast<std::uint32_t>(i))))
            return static_cast<std::uint32_t>(i);
    if (total >= kMaxXfs) {
        throw SpreadsheetError(
            util::Tr("xls", "the workbook has too many cell formats to add a date format"));
    }
    document_.addedXfs.push_back(std::move(wanted));
    kinds_.push_back(document_.formats.KindOf(formatId));
    return static_cast<std::uint32_t>(total);
}

bool XlsCodec::HasAddedStyles() const {
    return !document_.formats.added().empty() || !document_.addedXfs.empty();
}

void XlsCodec::ReadWhole() const {
    if (!readWhole_)
        return;
    // A save changes the codec's copy of the file, which a const look at the saved bytes also
    // needs: the file is read once, as it would have been read at open.
    auto& self = const_cast<XlsCodec&>(*this);
    WholeFile whole = readWhole_();
    if (whole.stream.size() != streamSize_ || !whole.stream.starts_with(document_.stream)) {
        throw SpreadsheetError(
            util::Tr("xls", "the workbook file changed on disk since it was opened"));
    }
    self.globalsBytes_ = std::move(self.document_.stream);
    self.document_.stream = std::move(whole.stream);
    self.fileBytes_ = std::move(whole.bytes);
    self.container_ = std::move(whole.container);
    self.readWhole_ = nullptr;
}

std::string XlsCodec::SavedStream(const Workbook& workbook) const {
    ReadWhole();
    if (!workbook.modified() && !HasAddedStyles())
        return document_.stream;
    return BuildWorkbookStream(document_, workbook);
}

std::string XlsCodec::SaveRefusal(const Workbook& workbook) const {
    if (document_.version == BiffVersion::Biff8)
        return {};
    return util::Tr("xls",
                    "%1: an Excel 5.0/95 (BIFF5) workbook cannot be saved; "
                    "save it as an Excel 97-2003 workbook first")
        .Arg(workbook.path());
}

std::string XlsCodec::SavedBytes(const Workbook& workbook) const {
    if (std::string refusal = SaveRefusal(workbook); !refusal.empty())
        throw SpreadsheetError(refusal);
    ReadWhole();
    if (!workbook.modified() && !HasAddedStyles())
        return fileBytes_;
    return container_.Rebuild(BuildWorkbookStream(document_, workbook));
}

void XlsCodec::Save(const Workbook& workbook, util::Env& env) {
    const std::string bytes = SavedBytes(workbook);
    util::WriteFileAtomically(env, workbook.path(), bytes, workbook.openedFile());
}

}  // namespace spreadsheet::xls
