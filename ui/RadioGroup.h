#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

// A captioned group of mutually exclusive choices laid out in columns, filled
// column by column. The box's own size decides the buttons' size: a group
// smaller than its items need squeezes them, down to no height at all.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& caption, const QStringList& items, int columns,
              QWidget* parent = nullptr);

  // The selected item, -1 when none is.
  int ItemIndex() const;
  void SetItemIndex(int index);
  const std::vector<QRadioButton*>& Buttons() const { return buttons_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeButtons();

  int columns_;
  std::vector<QRadioButton*> buttons_;
};
