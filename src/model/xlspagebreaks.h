// Manual page breaks of a sheet: TXLSHPageBreaks (before rows) and
// TXLSVPageBreaks (before columns), kept in order of position.
#pragma once

#include <memory>
#include <vector>

namespace rz {

class TXLSPageBreaks;

class TXLSPageBreak {
 public:
  TXLSPageBreak(TXLSPageBreaks& AList, int APosition) : FPosition(APosition), FPageBreaks(&AList) {}
  virtual ~TXLSPageBreak() = default;
  TXLSPageBreak(const TXLSPageBreak&) = delete;
  TXLSPageBreak& operator=(const TXLSPageBreak&) = delete;

  int GetIndex() const { return FIndex; }        // 1-based position in the list
  int GetPosition() const { return FPosition; }  // 0-based row or column before which the page breaks
  // Removes and frees the break; the later ones move down.
  void Delete();

 private:
  friend class TXLSPageBreaks;
  int FIndex = 0;
  int FPosition;
  TXLSPageBreaks* FPageBreaks;
};

class TXLSHPageBreak : public TXLSPageBreak {
  using TXLSPageBreak::TXLSPageBreak;
};

class TXLSVPageBreak : public TXLSPageBreak {
  using TXLSPageBreak::TXLSPageBreak;
};

class TXLSPageBreaks {
 public:
  virtual ~TXLSPageBreaks() = default;
  TXLSPageBreaks(const TXLSPageBreaks&) = delete;
  TXLSPageBreaks& operator=(const TXLSPageBreaks&) = delete;

  bool IsVertical() const { return FVertical; }
  // A break before 0-based row (horizontal) or column (vertical) Before; the
  // existing break when there is one at that place; nil outside the grid.
  TXLSPageBreak* Add(int Before);
  int Count() const { return static_cast<int>(FPageBreaks.size()); }
  // The break at a 1-based position, nil outside 1..Count.
  TXLSPageBreak* GetPageBreak(int Index) const;
  // Removes and frees the break at a 1-based position; nothing outside 1..Count.
  void Delete(int Index);
  void Clear() { FPageBreaks.clear(); }

 protected:
  explicit TXLSPageBreaks(bool AVertical) : FVertical(AVertical) {}
  virtual std::unique_ptr<TXLSPageBreak> MakeBreak(int Position) = 0;

 private:
  void Renumber();

  std::vector<std::unique_ptr<TXLSPageBreak>> FPageBreaks;
  bool FVertical;
};

class TXLSHPageBreaks : public TXLSPageBreaks {
 public:
  TXLSHPageBreaks() : TXLSPageBreaks(false) {}

 protected:
  std::unique_ptr<TXLSPageBreak> MakeBreak(int Position) override;
};

class TXLSVPageBreaks : public TXLSPageBreaks {
 public:
  TXLSVPageBreaks() : TXLSPageBreaks(true) {}

 protected:
  std::unique_ptr<TXLSPageBreak> MakeBreak(int Position) override;
};

}  // namespace rz
