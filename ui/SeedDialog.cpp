/*
 * Asks for a base seed and judges the text at each edit. Choice interprets the text, and Check
 * uses its answer to enable OK and show the hint, so the button and the result follow the same
 * rule.
 */
#include "ui/SeedDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/WindowOptions.h"

TSeedDialog::TSeedDialog(std::optional<std::uint32_t> next, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SeedDialog"));
  setWindowTitle(tr("Seed"));
  auto* layout = new QVBoxLayout(this);
  auto* intro =
      new QLabel(tr("Base seed of the next runs: the next run uses it, each later run one more.\n"
                    "Leave it empty to take the clock's seed for every run."),
                 this);
  layout->addWidget(intro);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("SeedEdit"));
  edit_->setPlaceholderText(tr("the clock"));
  if (next) edit_->setText(QString::number(*next));
  // Typing then replaces the old seed at once.
  edit_->selectAll();
  layout->addWidget(edit_);
  hint_ = new QLabel(this);
  layout->addWidget(hint_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(edit_, &QLineEdit::textChanged, this, &TSeedDialog::Check);
  // The text was set before the signal was connected, so the initial state needs this call. It
  // must follow the creation of ok_ and hint_, which Check uses.
  Check();
}

// Two kinds of nothing differ here: an empty box gives a choice without a seed, meaning the clock,
// while text that is no valid seed gives no choice at all. Surrounding spaces are ignored.
std::optional<TSeedChoice> TSeedDialog::Choice() const {
  const QString text = edit_->text().trimmed();
  if (text.isEmpty()) return TSeedChoice{};
  const auto seed = WindowOptions::ParseSeed(text.toStdString());
  if (!seed) return std::nullopt;
  return TSeedChoice{seed};
}

void TSeedDialog::Check() {
  const bool allowed = Choice().has_value();
  ok_->setEnabled(allowed);
  hint_->setText(allowed ? QString()
                         : tr("Allowed: %1, or nothing for the clock.")
                               .arg(QString::fromUtf8(WindowOptions::SeedRange.data(),
                                                      WindowOptions::SeedRange.size())));
}
