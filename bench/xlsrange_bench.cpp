// The template filler's copy pattern: a 1-row x 10-column band with formats
// (fonts, fills, number formats; a text, numbers, a date and a formula) is
// copied from a template workbook down a sheet of another workbook, N times,
// each copy followed by the row height and two values written into it.
// Run at several N: the time per copy must stay flat (linear in N), and the
// carried formats are found again rather than rebuilt on each copy.
#include <benchmark/benchmark.h>

#include "model/xlsrange.h"
#include "model/xlsworkbook.h"

namespace rz {
namespace {

void FillTemplateBand(TXLSWorkbook& Book, IXLSWorksheet& Sheet) {
  TXLSStyleXFs& xfs = Book.GetXFList();
  for (int c = 1; c <= 10; ++c) {
    IXLSRange cell = FGetRowColRange(Sheet, 1, c, 1, c);
    int xf = xfs.SetFontBold(0, Variant(c % 2 == 0), false);
    xf = xfs.SetFontSize(xf, Variant(8.0 + c), false);
    xf = xfs.SetNumFormat(xf, Variant(c == 4 ? u"dd.mm.yyyy" : u"0.00"), false);
    Sheet._SetXF(0, c - 1, xf);
    Book.GetFormatRefs().ReplaceIndex(xf, 0);  // _SetXF took its own reference
  }
  FGetRowColRange(Sheet, 1, 1, 1, 1)->SetValue(Variant(u"#q.name"));
  FGetRowColRange(Sheet, 1, 2, 1, 2)->SetValue(Variant(12.5));
  FGetRowColRange(Sheet, 1, 3, 1, 3)->SetValue(Variant(u"=B1*2"));
  FGetRowColRange(Sheet, 1, 4, 1, 4)->SetValue(Variant::FromDate(45000.0));
  Sheet.GetRowInfoList().SetHeight(0, 18);
}

void BM_FillerBandCopies(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  IXLSWorkBook tpl = MakeXLS<TXLSWorkbook>();
  IXLSWorksheet& tplSheet = *tpl->GetWorkSheets().Add();
  FillTemplateBand(*tpl, tplSheet);
  IXLSRange band = FGetRowColRange(tplSheet, 1, 1, 1, 10);
  for (auto _ : state) {
    state.PauseTiming();
    IXLSWorkBook out = MakeXLS<TXLSWorkbook>();
    IXLSWorksheet& outSheet = *out->GetWorkSheets().Add();
    state.ResumeTiming();
    for (int row = 1; row <= copies; ++row) {
      IXLSRange target = FGetRowColRange(outSheet, row, 1, row, 10);
      band->Copy(target);
      target->SetRowHeight(band->GetRowHeight());
      target->GetItem(1, 1)->SetValue(Variant(u"name"));
      target->GetItem(1, 2)->SetValue(Variant(static_cast<double>(row)));
    }
    benchmark::DoNotOptimize(outSheet.GetCells().GetCellCount());
    state.PauseTiming();
    state.counters["imported_xfs"] = static_cast<double>(out->GetImportedXFs().size());
    out = nullptr;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * copies);
  state.SetComplexityN(copies);
}
BENCHMARK(BM_FillerBandCopies)->Arg(15000)->Arg(30000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace rz

BENCHMARK_MAIN();
