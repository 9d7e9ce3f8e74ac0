// Huge sources, measured: makes an .xlsx workbook of one sheet filled to row 1,048,501 with
// 10 columns (10.5 million cells; texts in the shared strings, numbers, dates), as a merge of
// 3,495 monthly sheets or a system's export leaves it, and an .xls workbook of one sheet filled
// to its last row and column (65,536 x 256: 16.8 million cells), and merges the first 100 rows
// of each, and all of them, into a small .xlsx target. Each merge runs in a process of its own,
// which prints its CPU time (user + system, the whole process) and its peak resident memory.
//
//   bench_huge [--dir DIR] [--rows R] [--runs N] [--make-only] [--only xlsx|xls]
//
// The workbooks are made once (DIR/huge-source.xlsx, DIR/huge-source.xls) and kept for later
// runs; --make-only makes them and stops (the peer benchmark's first step for its huge case).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/MeasuredChild.h"
#include "bench/MergeStubs.h"
#include "bench/huge/HugeXls.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "spreadsheet/zip/PartDeflater.h"
#include "spreadsheet/zip/ZipPackage.h"

namespace fs = std::filesystem;
using spreadsheet::zip::DeflatedPart;
using spreadsheet::zip::PackageChanges;
using spreadsheet::zip::PartDeflater;
using spreadsheet::zip::ZipPackage;

namespace {

constexpr int kColumns = 10;
constexpr int kRowsPerSource = 300;  // the rows one monthly sheet adds

struct Options {
    std::string dir = "/tmp/excelmerge-bench";
    int rows = 1048500;  // below the header row
    int runs = 1;
    bool makeOnly = false;
    std::string only;  // "xlsx" or "xls": that source alone
};

const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)";
const char* kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char* kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="汇总" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
// Style 1 shows dates as the system's short date.
const char* kStyles =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>)";

std::string SheetStart() {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
}

std::string ColumnName(int column) {
    std::string name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// The huge sheet: a header row, then rows as the merge of monthly sheets leaves them (names,
// numbers, dates, amounts, addresses), the texts in the shared strings in the order first used.
void MakeHugeSource(const std::string& path, int rows) {
    std::unordered_map<std::string, std::uint32_t> indexes;
    PartDeflater strings;
    strings.Append(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
    std::string piece;
    auto indexOf = [&](const std::string& text) {
        const auto [it, added] =
            indexes.try_emplace(text, static_cast<std::uint32_t>(indexes.size()));
        if (added) {
            piece.clear();
            piece += "<si><t>";
            piece += text;
            piece += "</t></si>";
            strings.Append(piece);
        }
        return it->second;
    };
    PartDeflater sheet;
    sheet.Append(SheetStart());
    std::string row;
    char number[64];
    for (int r = 1; r <= rows + 1; ++r) {
        row.clear();
        row += "<row r=\"" + std::to_string(r) + "\">";
        const int k = r - 2, source = k / kRowsPerSource, sourceRow = k % kRowsPerSource + 1;
        for (int c = 1; c <= kColumns; ++c) {
            const std::string ref = ColumnName(c) + std::to_string(r);
            if (r == 1) {
                row += "<c r=\"" + ref + "\" t=\"s\"><v>" +
                       std::to_string(indexOf("列" + std::to_string(c))) + "</v></c>";
                continue;
            }
            switch (c % 5) {
                case 0:
                    row += "<c r=\"" + ref + "\" t=\"s\"><v>" +
                           std::to_string(
                               indexOf("员工" + std::to_string(source * 1000 + sourceRow))) +
                           "</v></c>";
                    break;
                case 1:
                    row += "<c r=\"" + ref + "\"><v>" + std::to_string(sourceRow * 37 % 10000) +
                           "</v></c>";
                    break;
                case 2:  // a date: 2022 to 2024, as a serial day number
                    row += "<c r=\"" + ref + "\" s=\"1\"><v>" +
                           std::to_string(44562 + (sourceRow * 13 + c) % 1000) + "</v></c>";
                    break;
                case 3:
                    std::snprintf(number, sizeof number, "%d.%d", sourceRow, c * 7 % 100 + 1);
                    row += "<c r=\"" + ref + "\"><v>" + number + "</v></c>";
                    break;
                default:
                    row += "<c r=\"" + ref + "\" t=\"s\"><v>" +
                           std::to_string(indexOf("北京市海淀区中关村大街" +
                                                  std::to_string(sourceRow % 97) + "号")) +
                           "</v></c>";
            }
        }
        row += "</row>";
        sheet.Append(row);
    }
    sheet.Append("</sheetData></worksheet>");
    strings.Append("</sst>");

    PackageChanges parts;
    parts["[Content_Types].xml"] = std::string(kContentTypes);
    parts["_rels/.rels"] = std::string(kRootRels);
    parts["xl/workbook.xml"] = std::string(kWorkbook);
    parts["xl/_rels/workbook.xml.rels"] = std::string(kWorkbookRels);
    parts["xl/styles.xml"] = std::string(kStyles);
    parts["xl/sharedStrings.xml"] = strings.Finish();
    parts["xl/worksheets/sheet1.xml"] = sheet.Finish();
    const ZipPackage empty("empty", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    const std::string bytes = empty.Rewrite(parts);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The target: one empty sheet.
void MakeTarget(const std::string& path) {
    PackageChanges parts;
    parts["[Content_Types].xml"] = std::string(kContentTypes);
    parts["_rels/.rels"] = std::string(kRootRels);
    parts["xl/workbook.xml"] = std::string(kWorkbook);
    parts["xl/_rels/workbook.xml.rels"] = std::string(kWorkbookRels);
    parts["xl/styles.xml"] = std::string(kStyles);
    parts["xl/sharedStrings.xml"] =
        std::string(R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)");
    parts["xl/worksheets/sheet1.xml"] = SheetStart() + "</sheetData></worksheet>";
    const ZipPackage empty("empty", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << empty.Rewrite(parts);
}

struct Figures {
    double cpuSeconds = 0;  // user + system of the whole process
    double seconds = 0;     // the merge alone
    long peakKiB = 0;
    bool ok = false;
};

// The process's own peak resident memory (VmHWM): getrusage's ru_maxrss keeps, across exec,
// the size of the parent it was forked from, which after making a source is larger than a
// merge of 100 rows.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

using bench::NoProgress;
using bench::Paths;
class Outcome : public merge::IMergeObserver {
  public:
    void OnFinished(const merge::MergeOutcome& outcome) override {
        completed = outcome.completed();
        if (!completed)
            std::cerr << outcome.reason() << "\n";
    }
    bool completed = false;
};

// One merge in this process: the source's rows 1..rows, columns 1..columns, into a fresh target.
Figures RunMerge(const Options& o, const std::string& source, int columns, int rows) {
    const std::string target = o.dir + "/huge-target.xlsx";
    MakeTarget(target);
    spreadsheet::RegisterSpreadsheetApplication();
    const merge::TMergeSettings s = bench::MergeSettings(target, 1, rows, columns);
    Paths list;
    list.items.push_back(source);
    NoProgress progress;
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    merge::RunMergeJob(
        s, list, progress, [](const std::string&) {}, &outcome);
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpuSeconds = bench::ProcessCpuSeconds();
    f.peakKiB = PeakResidentKiB();
    f.ok = outcome.completed;
    return f;
}

Figures MeasureMerge(const Options& o, const std::string& source, int columns, int rows) {
    return bench::MeasureInChild<Figures>(
        {"--dir", o.dir, "--merge", source, std::to_string(columns), std::to_string(rows)});
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--merge" && i + 4 < argc) {
            // Internal: one measured merge, its figures written to a file descriptor.
            const Figures f =
                RunMerge(o, argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]));
            return write(std::atoi(argv[i + 4]), &f, sizeof f) == sizeof f ? 0 : 2;
        } else if (a == "--dir" && i + 1 < argc) {
            o.dir = argv[++i];
        } else if (a == "--rows" && i + 1 < argc) {
            o.rows = std::atoi(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            o.runs = std::atoi(argv[++i]);
        } else if (a == "--make-only") {
            o.makeOnly = true;
        } else if (a == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else {
            std::cerr << "usage: bench_huge [--dir DIR] [--rows R] [--runs N] [--make-only] "
                         "[--only xlsx|xls]\n";
            return 2;
        }
    }
    fs::create_directories(o.dir);
    struct Source {
        std::string kind, path;
        int rows, columns;
    };
    std::vector<Source> sources;
    if (o.only != "xls")
        sources.push_back({"xlsx", o.dir + "/huge-source.xlsx", o.rows + 1, kColumns});
    if (o.only != "xlsx")
        sources.push_back(
            {"xls", o.dir + "/huge-source.xls", bench::kHugeXlsRows, bench::kHugeXlsColumns});
    for (const Source& source : sources) {
        if (fs::exists(source.path))
            continue;
        const auto start = std::chrono::steady_clock::now();
        if (source.kind == "xls")
            bench::MakeHugeXls(source.path);
        else
            MakeHugeSource(source.path, o.rows);
        std::printf(
            "made %s (%d rows x %d columns, %.1f MB) in %.1f s\n", source.path.c_str(), source.rows,
            source.columns, fs::file_size(source.path) / 1e6,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (o.makeOnly)
        return 0;
    bool ok = true;
    for (const Source& source : sources) {
        std::printf("\nsource: %s, %.1f MB\n", source.path.c_str(),
                    fs::file_size(source.path) / 1e6);
        // ref ms: the benchmarks' reference work, timed by this process before and after the
        // run (bench::ReferenceWorkSeconds): about 45 on a quiet machine, up to half as much
        // again while a neighbour on the same core is busy.
        std::printf("%-26s %12s %8s %8s %9s %7s\n", "merge into .xlsx", "cells", "CPU s", "seconds",
                    "peak MB", "ref ms");
        for (const int rows : {100, source.rows}) {
            for (int run = 0; run < o.runs; ++run) {
                const double referenceBefore = bench::ReferenceWorkSeconds();
                const Figures f = MeasureMerge(o, source.path, source.columns, rows);
                const double reference = (referenceBefore + bench::ReferenceWorkSeconds()) / 2;
                ok = ok && f.ok;
                std::printf("%-26s %12lld %8.2f %8.2f %9.1f %7.1f %s\n",
                            rows == 100 ? "the first 100 rows" : "every row",
                            static_cast<long long>(rows) * source.columns, f.cpuSeconds, f.seconds,
                            f.peakKiB / 1024.0, reference * 1e3,
                            f.ok ? "" : "(the job did not complete)");
            }
        }
    }
    return ok ? 0 : 1;
}
