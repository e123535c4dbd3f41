#include "ui/ModelDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <set>

#include "experiment/BadInput.h"
#include "experiment/SettingTexts.h"
#include "output/CsvFormat.h"
#include "plot/PlotData.h"
#include "ui/Utf8Text.h"

namespace {

// The rows the dialog offers, in the table's order.
std::vector<const TRunSettingRow*> ModelRows() {
  std::vector<const TRunSettingRow*> rows;
  for (const TRunSettingRow& row : RunSettingRows())
    if (!row.ModelLabel.empty()) rows.push_back(&row);
  return rows;
}

// A setting's name as the dialog calls it: its label.
std::string Label(std::string_view name) {
  const TRunSettingRow* row = FindRunSetting(name);
  return row != nullptr && !row->ModelLabel.empty() ? std::string(row->ModelLabel)
                                                    : std::string(name);
}

// The label with an access key: its first letter that no other control or
// button of the dialog has taken.
QString WithAccessKey(const QString& label, std::set<QChar>& taken) {
  for (qsizetype i = 0; i < label.size(); ++i) {
    const QChar key = label[i].toLower();
    if (!key.isLetter() || key.unicode() > 127 || taken.count(key) != 0) continue;
    taken.insert(key);
    QString marked = label;
    marked.insert(i, QLatin1Char('&'));
    return marked;
  }
  return label;
}

// The largest whole value of the row that goes with the run's other
// settings (a range the lattice takes).
int LargestFitting(const TRunSettingRow& row, TRunConfig run) {
  int value = static_cast<int>(row.Descriptor.High);
  for (; value > static_cast<int>(row.Descriptor.Low); --value) {
    row.Set(run, value);
    if (row.Misfit == nullptr || row.Misfit(run).Empty()) break;
  }
  return value;
}

}  // namespace

TModelDialog::TModelDialog(const TRunConfig& current, int side, QWidget* parent)
    : QDialog(parent), current_(current) {
  current_.Side = side;
  setObjectName(QStringLiteral("ModelDialog"));
  setWindowTitle(tr("Model"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(tr("The model of the next runs. Each setting is society-run's option "
                              "of the same name; at their defaults the runs are those of the "
                              "local majority of the nearest neighbours."),
                           this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                               QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Help,
                           this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  defaults_ = buttons->button(QDialogButtonBox::RestoreDefaults);
  defaults_->setText(tr("&Defaults"));
  // the access keys of the buttons are theirs
  std::set<QChar> taken = {QLatin1Char('d')};
  for (QAbstractButton* button : buttons->buttons()) {
    const QString text = button->text();
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    if (at >= 0 && at + 1 < text.size()) taken.insert(text[at + 1].toLower());
  }
  auto* form = form_ = new QFormLayout;
  for (const TRunSettingRow* row : ModelRows()) {
    const TSettingDescriptor& descriptor = row->Descriptor;
    QWidget* control = nullptr;
    switch (descriptor.Kind) {
      case TValueKind::Name: {
        auto* box = new QComboBox(this);
        for (std::size_t i = 0; i < descriptor.Names.size(); ++i) {
          box->addItem(Utf8Text(row->Shown.empty() ? descriptor.Names[i] : row->Shown[i]),
                       static_cast<int>(i));
        }
        connect(box, &QComboBox::currentIndexChanged, this, &TModelDialog::Check);
        control = box;
        break;
      }
      case TValueKind::Whole: {
        auto* box = new QSpinBox(this);
        box->setRange(static_cast<int>(descriptor.Low), LargestFitting(*row, current_));
        connect(box, &QSpinBox::valueChanged, this, &TModelDialog::Check);
        control = box;
        break;
      }
      default: {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textChanged, this, &TModelDialog::Check);
        control = edit;
        break;
      }
    }
    control->setObjectName(Utf8Text(descriptor.Name));
    control->setToolTip(QString::fromStdString(WordText(descriptor.Help, Label) +
                                               WordText(descriptor.HelpAfter, Label)));
    auto* label = new QLabel(WithAccessKey(Utf8Text(row->ModelLabel), taken), this);
    label->setBuddy(control);
    form->addRow(label, control);
    controls_.emplace_back(row, control);
  }
  layout->addLayout(form);
  description_ = new QLabel(this);
  description_->setObjectName(QStringLiteral("ModelDescription"));
  description_->setWordWrap(true);
  description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 4);
  description_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(description_);
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("ModelHint"));
  hint_->setWordWrap(true);
  layout->addWidget(hint_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, &TModelDialog::HelpRequested);
  connect(defaults_, &QPushButton::clicked, this, [this] {
    TRunConfig defaults = current_;
    for (const auto& [row, control] : controls_) row->Set(defaults, *row->Descriptor.Default);
    Show(defaults);
  });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, &TModelDialog::HelpRequested);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                        [this](QWidget*, QWidget* now) { Describe(now); });
  Show(current_);
  setMinimumWidth(460);
  // the first setting has the focus, and its help shows
  controls_.front().second->setFocus();
  Describe(controls_.front().second);
}

TModelDialog::~TModelDialog() {
  // the focus moves while the widgets below this dialog are destroyed
  disconnect(focusWatch_);
}

QWidget* TModelDialog::Control(std::string_view name) const {
  for (const auto& [row, control] : controls_)
    if (row->Descriptor.Name == name) return control;
  return nullptr;
}

void TModelDialog::Show(const TRunConfig& run) {
  for (const auto& [row, control] : controls_) {
    const double value = row->Get(run);
    if (auto* box = qobject_cast<QComboBox*>(control)) {
      box->setCurrentIndex(static_cast<int>(value));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      spin->setValue(static_cast<int>(value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setText(QString::fromStdString(CsvFormat::ShortReal(value)));
    }
  }
  Check();
}

std::pair<TRunConfig, QString> TModelDialog::Read() const {
  TRunConfig run = current_;
  QString problem;
  for (const auto& [row, control] : controls_) {
    if (const auto* box = qobject_cast<const QComboBox*>(control)) {
      row->Set(run, box->currentData().toInt());
    } else if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
      row->Set(run, spin->value());
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
      try {
        row->Set(run, ReadReal(row->Descriptor, edit->text().trimmed().toStdString()));
      } catch (const TBadInput& refused) {
        if (problem.isEmpty()) problem = QString::fromStdString(refused.Message().Worded(Label));
      }
    }
  }
  if (problem.isEmpty()) {
    if (const TSettingMessage misfit = RunMisfit(run); !misfit.Empty())
      problem = QString::fromStdString(misfit.Worded(Label));
  }
  return {run, problem};
}

std::optional<TRunConfig> TModelDialog::Choice() const {
  auto [run, problem] = Read();
  if (!problem.isEmpty()) return std::nullopt;
  return run;
}

QString TModelDialog::Problem() const {
  return Read().second;
}

void TModelDialog::Check() {
  const auto [run, problem] = Read();
  ok_->setEnabled(problem.isEmpty());
  hint_->setText(problem);
  for (const auto& [row, control] : controls_) {
    const bool acts = row->ActsIn(run);
    control->setEnabled(acts);
    if (QWidget* label = form_->labelForField(control)) label->setEnabled(acts);
  }
}

void TModelDialog::Describe(QWidget* focus) {
  for (const auto& [row, control] : controls_) {
    if (focus != control && (focus == nullptr || !control->isAncestorOf(focus))) continue;
    description_->setText(control->toolTip());
    return;
  }
}

QString ModelDescription(const TRunConfig& run) {
  QString text;
  for (const TRunSettingRow* row : ModelRows()) {
    if (!row->ActsIn(run) || row->Get(run) == row->Descriptor.Default) continue;
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text += QString::fromStdString(TPlotData::DescribeOne(run, row->Id));
  }
  return text;
}
