// Borders of the cell formats: border lines (TXLSStyleBorderLine), border
// sets of five lines (TXLSStyleBorder, the diagonals sharing one line) and
// the list TXLSStyleBorders with its part of the binary XF record.
#pragma once

#include <cstdint>
#include <memory>

#include "model/xlscolor.h"
#include "model/xlslist2.h"

namespace rz {

class TXLSBlob;

// Line styles and weights of the range objects' interface.
constexpr int xlLineStyleNone = -4142;
constexpr int xlContinuous = 1;
constexpr int xlDash = -4115;
constexpr int xlDot = -4118;
constexpr int xlDouble = -4119;
constexpr int xlDashDot = 4;
constexpr int xlDashDotDot = 5;
constexpr int xlSlantDashDot = 13;
constexpr int xlHairline = 1;
constexpr int xlThin = 2;
constexpr int xlMedium = -4138;
constexpr int xlThick = 4;

// The binary format's line style (0 none .. 13 slanted dash-dot) as the
// interface reports it, and the style that setting a line style or a weight
// makes of a current style.
int GetLineStyleFromBorderStyle(int Style);
int GetWeightFromBorderStyle(int Style);
uint8_t BorderStyleWithLineStyle(uint8_t Style, int LineStyle);
uint8_t BorderStyleWithWeight(uint8_t Style, int Weight);

class TXLSStyleBorderLine : public THashtableKey {
 public:
  TXLSStyleBorderLine() = default;
  TXLSStyleBorderLine(uint8_t Style, const TXLSStyleColor& Color) : FStyle(Style), FColor(Color) {}

  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TXLSStyleBorderLine>(*this); }
  uint32_t _GetHashCode() const override;
  bool _Equals(const THashtableKey* Other) const override;
  bool operator==(const TXLSStyleBorderLine& Other) const;
  // Copies with the colour as the binary format stores it; BIFF5 knows only
  // the styles 0..7 (later ones become dashed).
  TXLSStyleBorderLine CloneBIFF8(const TXLSColorManager& ColorManager) const;
  TXLSStyleBorderLine CloneBIFF5(const TXLSColorManager& ColorManager) const;

  uint8_t GetStyle() const { return FStyle; }
  void SetStyle(uint8_t Value) { FStyle = Value; }
  const TXLSStyleColor& GetColor() const { return FColor; }
  TXLSStyleColor& Color() { return FColor; }

  int GetLineStyle() const { return GetLineStyleFromBorderStyle(FStyle); }
  int GetWeight() const { return GetWeightFromBorderStyle(FStyle); }
  // Keep the current weight (line style) and fix the colour: a styled line
  // without colour gets 64, a line without style colour 0.
  void SetLineStyle(int LineStyle);
  void SetWeight(int Weight);
  // After a colour change: a coloured line without style becomes thin, a
  // line whose colour became none loses its style.
  void AfterChangeColor();

 private:
  void AfterChangeStyle();

  uint8_t FStyle = 0;
  TXLSStyleColor FColor;
};

enum TXLSBorderEdge { beLeft, beRight, beTop, beBottom, beDiagonalDown, beDiagonalUp };

class TXLSStyleBorder : public THashtableKey {
 public:
  TXLSStyleBorder() = default;

  std::unique_ptr<THashtableKey> Clone() const override { return std::make_unique<TXLSStyleBorder>(*this); }
  uint32_t _GetHashCode() const override;
  bool _Equals(const THashtableKey* Other) const override;
  // BIFF8 keeps a diagonal only while a flag is set and the line has a
  // style; BIFF5 has no diagonals.
  std::unique_ptr<TXLSStyleBorder> CloneBIFF8(const TXLSColorManager& ColorManager) const;
  std::unique_ptr<TXLSStyleBorder> CloneBIFF5(const TXLSColorManager& ColorManager) const;

  // The line of an edge; both diagonals answer the shared diagonal line.
  const TXLSStyleBorderLine& Line(TXLSBorderEdge Edge) const;
  TXLSStyleBorderLine& Line(TXLSBorderEdge Edge);
  bool GetDiagonalUp() const { return FDiagonalUp; }
  void SetDiagonalUp(bool Value) { FDiagonalUp = Value; }
  bool GetDiagonalDown() const { return FDiagonalDown; }
  void SetDiagonalDown(bool Value) { FDiagonalDown = Value; }
  // Whether the diagonal of Edge is drawn (always True for the other edges).
  bool IsDrawn(TXLSBorderEdge Edge) const;

 private:
  TXLSStyleBorderLine FBottom, FRight, FLeft, FTop, FDiagonal;
  bool FDiagonalUp = false;
  bool FDiagonalDown = false;
};

// Border list: no default positions; outside the list the empty border is
// read. Setters take API colour indexes (0 and -4142 none, -4105 automatic,
// 1..56) and answer the index of the border that holds the result. On the
// edges left, right, top and bottom a setter answers Index when the line
// already has the value; the diagonal setters always make a new border and
// set or clear the diagonal's flag.
class TXLSStyleBorders : public TXLSObjectKeyList {
 public:
  explicit TXLSStyleBorders(const TXLSColorManager& ColorManager);

  const TXLSStyleBorder& GetBorder(int Index) const { return static_cast<const TXLSStyleBorder&>(*GetKey(Index)); }
  int SetBorder(int Index, std::unique_ptr<TXLSStyleBorder> Border) { return SetKey(Index, std::move(Border)); }

  int GetEdgeColorIndex(int Index, TXLSBorderEdge Edge) const;
  int GetEdgeThemeColor(int Index, TXLSBorderEdge Edge) const;
  double GetEdgeTintAndShade(int Index, TXLSBorderEdge Edge) const;
  uint32_t GetEdgeColor(int Index, TXLSBorderEdge Edge) const;
  int GetEdgeStyle(int Index, TXLSBorderEdge Edge) const;
  int GetEdgeLineStyle(int Index, TXLSBorderEdge Edge) const;
  int GetEdgeWeight(int Index, TXLSBorderEdge Edge) const;

  int SetEdgeColorIndex(int Index, TXLSBorderEdge Edge, int ColorIndex);
  int SetEdgeThemeColor(int Index, TXLSBorderEdge Edge, int Theme);
  int SetEdgeTintAndShade(int Index, TXLSBorderEdge Edge, double Value);
  int SetEdgeColor(int Index, TXLSBorderEdge Edge, uint32_t RGB);
  int SetEdgeStyle(int Index, TXLSBorderEdge Edge, uint8_t Style);
  int SetEdgeLineStyle(int Index, TXLSBorderEdge Edge, int LineStyle);
  int SetEdgeWeight(int Index, TXLSBorderEdge Edge, int Weight);

  const TXLSStyleBorder& GetReferredBorder(int i) const {
    return static_cast<const TXLSStyleBorder&>(*GetReferredKey(i));
  }
  // Writes the border bits of the XF record in Blob (record header included)
  // for the border of the 1-based SaveIndex (none below 1); FileFormat 1 is BIFF5.
  void SetBorderData(int SaveIndex, TXLSBlob& Blob, int FileFormat) const;

 protected:
  std::unique_ptr<THashtableKey> TransformKey(const THashtableKey* Key) const override;

 private:
  template <class Same, class Change>
  int ChangeLine(int Index, TXLSBorderEdge Edge, Same SameFn, Change ChangeFn);
  int SetEdgeColorValue(int Index, TXLSBorderEdge Edge, const TXLSStyleColor& Color);
  int ClearDiagonal(int Index, TXLSBorderEdge Edge, bool ResetColor);
  std::unique_ptr<TXLSStyleBorder> SavedBorder(int SaveIndex, int FileFormat) const;

  const TXLSColorManager& FColorManager;
};

}  // namespace rz
