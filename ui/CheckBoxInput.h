#pragma once

#include <QMetaObject>

#include "run/RunInput.h"
#include "ui/widgets/CheckBox.h"

// The neighbourhood a run asks for, from a check box: its state is mirrored
// as it changes, so the question at every agent update costs nothing. The
// box is borrowed; the mirror stops with this object.
class TCheckBoxInput final : public TRunInput {
 public:
  explicit TCheckBoxInput(TCheckBox& box)
      : checked_(box.Checked()),
        connection_(QObject::connect(&box, &QCheckBox::toggled,
                                     [this](bool checked) { checked_ = checked; })) {}
  ~TCheckBoxInput() override { QObject::disconnect(connection_); }
  TCheckBoxInput(const TCheckBoxInput&) = delete;
  TCheckBoxInput& operator=(const TCheckBoxInput&) = delete;

  bool NeumannChecked() override { return checked_; }

 private:
  bool checked_;
  QMetaObject::Connection connection_;
};
