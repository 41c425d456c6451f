// The parameter frames of the dialog: one frame per parameter, each with its
// group box and editor. A frame shows itself as one field of the dialog
// model and turns the answer of that field into the texts it stores. This
// unit holds the common base, the header and the plain frames (string and
// Boolean); frame_numeric, frame_datetime and frame_choice hold the others.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace rz {

// What a frame makes of its field's answer: the texts to store (one per
// stored row), or a message saying why the answer cannot be taken.
struct TFrameAnswer {
  std::vector<WideString> Values;
  WideString Problem;
};

class TFrame {
 public:
  struct TGroupBox {
    WideString Caption;
  };

  TFrame(WideString name, int width, int height) : Name(std::move(name)), Width(width), Height(height) {}
  virtual ~TFrame() = default;
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;

  // The group box shows " " + caption + ": "; the editor sits lower under a
  // caption longer than 12 characters.
  void SetCaption(const WideString& paramCaption);
  // The caption as messages quote it: the group box's without ": ".
  WideString QuotedCaption() const;

  // The field that shows this frame in the dialog model; none for the header.
  virtual TDialogField Field() const;
  virtual TFrameAnswer TakeAnswer(const TDialogField& field) = 0;

  WideString Name;
  int Width, Height;
  TGroupBox grpParam;
  int EditorTop = 12;  // edParam.Top; the grid's editor keeps its own place

 protected:
  // "Неверное значение параметра" with the caption and what is expected.
  TFrameAnswer Invalid(const WideString& expected) const;
};

// The blank strip at the top of the dialog.
class TfraHeader : public TFrame {
 public:
  TfraHeader() : TFrame(u"fraHeader", 300, 10) {}
  TFrameAnswer TakeAnswer(const TDialogField&) override { return {}; }
};

class TfraString : public TFrame {
 public:
  struct TEdit {
    WideString Text;
  };
  explicit TfraString(const WideString& name) : TFrame(name, 451, 40) {}
  TDialogField Field() const override;
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TEdit edParam;
};

class TfraBoolean : public TFrame {
 public:
  struct TComboBox {
    std::vector<WideString> Items{u"Нет (false)", u"Да   (true)"};
    int ItemIndex = 0;
    WideString Text() const { return Items.at(static_cast<std::size_t>(ItemIndex)); }
  };
  explicit TfraBoolean(const WideString& name) : TFrame(name, 298, 40) {}
  TDialogField Field() const override;
  // "true" when the chosen item begins with "Да", else "false".
  TFrameAnswer TakeAnswer(const TDialogField& field) override;

  TComboBox edParam;
};

}  // namespace rz
