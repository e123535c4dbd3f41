/*
 * Builds one radio button per item and places them by arithmetic instead of a Qt layout, again at
 * each resize. The index of a button in buttons_ is the item's index.
 */
#include "RadioGroup.h"

#include <QFontMetrics>
#include <algorithm>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), columns_(columns < 1 ? 1 : columns) {
  // The group owns the buttons as their parent; sharing that parent is also what makes them
  // exclude one another.
  for (const QString& item : items) buttons_.push_back(new QRadioButton(item, this));
  ArrangeButtons();
}

int TRadioGroup::ItemIndex() const {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// An index outside the items, such as -1, clears the selection.
void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  // clearing an auto-exclusive group needs exclusivity off for a moment
  for (QRadioButton* button : buttons_) {
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  // Also keeps perColumn at 1 or more, so the divisions below are defined.
  if (buttons_.empty()) return;
  const int count = static_cast<int>(buttons_.size());
  // Rounded up so that the columns hold all items: 5 items in 2 columns give 3 and 2.
  const int perColumn = (count + columns_ - 1) / columns_;
  const int textHeight = QFontMetrics(font()).height();
  // below the caption, with a small margin inside the frame
  const int room = std::max(0, height() - textHeight - 5);
  const int buttonHeight = room / perColumn;
  const int buttonWidth = std::max(0, (width() - 10) / columns_);
  // Half the pixels lost to rounding go above the buttons: a room of 50 for 3 rows gives a height
  // of 16 and shifts them down by 1.
  const int top = textHeight + 1 + (room % perColumn) / 2;
  for (int i = 0; i < count; ++i) {
    const int left = (i / perColumn) * buttonWidth + 8;
    buttons_[static_cast<std::size_t>(i)]->setGeometry(left, top + (i % perColumn) * buttonHeight,
                                                       buttonWidth, buttonHeight);
  }
}
