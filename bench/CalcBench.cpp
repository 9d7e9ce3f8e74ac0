// Formula calculation in a merge target: 10,000 formulas that depend on the merged column,
// calculated when the workbook asks for it on open, and again after every cell of the column
// was written, as a merge does before it saves.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "spreadsheet/zip/ZipPackage.h"

namespace {

using namespace spreadsheet;

constexpr int kRows = 10000;

// Column A holds the merged values; B each row's share of the total, C a running check, and
// D1 the total over the whole column.
std::string TargetPackage(bool calculateOnLoad) {
    std::string sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                 "\"><f>A" + n + "/$D$1</f><v>0</v></c><c r=\"C" + n + "\"><f>IF(A" + n +
                 "&gt;5000,\"high\",\"low\")</f><v>0</v></c>" +
                 (r == 1 ? "<c r=\"D1\"><f>SUM(A:A)</f><v>0</v></c>" : "") + "</row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         std::string(
             R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="明细" sheetId="1" r:id="rId1"/></sheets>)") +
             (calculateOnLoad ? R"(<calcPr fullCalcOnLoad="1"/>)" : "") + "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    zip::ZipPackage empty("bench", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    zip::PackageChanges changes;
    for (const auto& [name, text] : parts)
        changes[name] = text;
    return empty.Rewrite(changes);
}

// Opening a workbook that asks for calculation: the library's model of its formulas is built,
// and all 20,001 formulas are calculated.
void BM_CalculateOnOpen(benchmark::State& state) {
    const std::string bytes = TargetPackage(true);
    for (auto _ : state) {
        state.PauseTiming();
        auto book = xlsx::LoadXlsx("target.xlsx", bytes);
        state.ResumeTiming();
        calc::UpdateFormulas(*book);
        benchmark::DoNotOptimize(book->worksheet(0).Find(1, 4)->number);
    }
}
BENCHMARK(BM_CalculateOnOpen)->Unit(benchmark::kMillisecond);

// A merge rewrote every cell of column A: 20,001 formulas depend on it.
void BM_RecalculateAfterMerge(benchmark::State& state) {
    auto book = xlsx::LoadXlsx("target.xlsx", TargetPackage(false));
    Worksheet& sheet = book->worksheet(0);
    double shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shift += 1;
        for (int r = 1; r <= kRows; ++r) {
            Cell& cell = sheet.Write(r, 1, 0);
            cell.type = CellType::Number;
            cell.number = r + shift;
            calc::NoteWritten(*book, 0, CellRef{r, 1});
        }
        state.ResumeTiming();
        calc::UpdateFormulas(*book);
        benchmark::DoNotOptimize(sheet.Find(1, 4)->number);
    }
}
BENCHMARK(BM_RecalculateAfterMerge)->Unit(benchmark::kMillisecond);

// The same workbook with its stored results standing and nothing written: no calculation.
void BM_NothingToCalculate(benchmark::State& state) {
    const std::string bytes = TargetPackage(false);
    for (auto _ : state) {
        state.PauseTiming();
        auto book = xlsx::LoadXlsx("target.xlsx", bytes);
        state.ResumeTiming();
        calc::UpdateFormulas(*book);
        benchmark::DoNotOptimize(book->formulas()->state.get());
    }
}
BENCHMARK(BM_NothingToCalculate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
