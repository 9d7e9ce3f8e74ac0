#pragma once

// Loading small files of the formats read but not saved, and their cells in a form that a
// failing comparison shows plainly.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/application/WorkbookFile.h"
#include "spreadsheet/model/Workbook.h"
#include "util/Utf.h"

namespace formatstest {

// (row, column) -> the value: a text as it is, "n:1234.5" a number, "d:45296" a number in a date
// style, "c:12.5" a currency amount, "b:1" a boolean, "e:7" an error (its code).
using CellMap = std::map<std::pair<int, int>, std::string>;

inline std::string NumberText(double n) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", n);
    return buffer;
}

inline CellMap CellsOf(const spreadsheet::Workbook& book, int sheet = 0) {
    using namespace spreadsheet;
    CellMap cells;
    book.worksheet(sheet).ForEachCell([&](CellRef at, const Cell& cell) {
        std::string value;
        switch (cell.type) {
            case CellType::Empty:
                return;
            case CellType::Text:
                value = util::Utf16ToUtf8(book.strings().at(cell.payload));
                break;
            case CellType::Number: {
                static const char* const kinds[] = {"n:", "d:", "c:"};
                value = kinds[static_cast<int>(book.codec().NumberKindOf(cell.style))] +
                        NumberText(cell.number);
                break;
            }
            case CellType::Boolean:
                value = "b:" + std::to_string(cell.payload);
                break;
            case CellType::Error:
                value = "e:" + std::to_string(cell.payload);
                break;
        }
        cells[{at.row, at.column}] = value;
    });
    return cells;
}

// Loads bytes as the application opens a file of that name: by content.
inline std::unique_ptr<spreadsheet::Workbook> Load(std::string_view bytes,
                                                   const std::string& name = "/data/file.xls") {
    return spreadsheet::LoadWorkbookFromBytes(name, std::string(bytes));
}

// The reason the bytes are refused, or "(loaded)".
inline std::string Refusal(std::string_view bytes, const std::string& name = "/data/file.xls") {
    try {
        Load(bytes, name);
    } catch (const spreadsheet::SpreadsheetError& e) {
        return e.what();
    }
    return "(loaded)";
}

// The zip format's CRC-32 of the data.
inline std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of stored (uncompressed) entries, in the order given.
inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string local, central;
    for (const auto& [name, data] : entries) {
        const std::uint32_t crc = Crc32(data);
        const auto offset = static_cast<std::uint32_t>(local.size());
        std::string common;
        AppendLittleEndian(common, 20, 2);  // version needed
        AppendLittleEndian(common, 0, 2);   // flags
        AppendLittleEndian(common, 0, 2);   // stored
        AppendLittleEndian(common, 0, 4);   // time and date
        AppendLittleEndian(common, crc, 4);
        AppendLittleEndian(common, static_cast<std::uint32_t>(data.size()), 4);
        AppendLittleEndian(common, static_cast<std::uint32_t>(data.size()), 4);
        AppendLittleEndian(common, static_cast<std::uint32_t>(name.size()), 2);
        AppendLittleEndian(common, 0, 2);  // extra field
        local += std::string("PK\x03\x04", 4) + common + name + data;
        central += std::string("PK\x01\x02", 4);
        AppendLittleEndian(central, 20, 2);  // made by
        central += common;
        AppendLittleEndian(central, 0, 2);  // comment
        AppendLittleEndian(central, 0, 2);  // disk
        AppendLittleEndian(central, 0, 2);  // internal attributes
        AppendLittleEndian(central, 0, 4);  // external attributes
        AppendLittleEndian(central, offset, 4);
        central += name;
    }
    std::string end("PK\x05\x06", 4);
    AppendLittleEndian(end, 0, 4);  // disks
    AppendLittleEndian(end, static_cast<std::uint32_t>(entries.size()), 2);
    AppendLittleEndian(end, static_cast<std::uint32_t>(entries.size()), 2);
    AppendLittleEndian(end, static_cast<std::uint32_t>(central.size()), 4);
    AppendLittleEndian(end, static_cast<std::uint32_t>(local.size()), 4);
    AppendLittleEndian(end, 0, 2);
    return local + central + end;
}

}  // namespace formatstest
