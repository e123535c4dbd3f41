#include "Form1.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <array>

#include "Color.h"
#include "Fonts.h"
#include "JpegImage.h"

namespace {

constexpr std::array<std::int32_t, 4> RoundsChoices{10, 20, 500, 1000};
constexpr std::array<double, 5> ShareChoices{0.5, 0.4, 0.3, 0.2, 0.1};
constexpr std::array<int, 3> DimSizeChoices{10, 4, 2};

template <typename T, std::size_t N>
T Choice(const std::array<T, N>& choices, int index) {
  // an empty selection cannot be made from the window; take the first item
  return choices[index >= 0 && index < static_cast<int>(N) ? static_cast<std::size_t>(index) : 0];
}

// Paced speeds tick at about the display's rate; the fastest ticks as soon
// as the event loop is free again.
constexpr int PacedTickMs = 16;

void SetColors(QWidget* widget, TColor background, TColor text, bool fill) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(background));
  // disabled controls keep the style's grey text, so a setting that does
  // not respond during a run looks it
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, ToQColor(text));
    palette.setColor(group, QPalette::ButtonText, ToQColor(text));
  }
  widget->setPalette(palette);
  widget->setAutoFillBackground(fill);
}

QLabel* MakeNameLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setFont(MakeFont(TFace::GothicP, 16, true));
  SetColors(label, clNavy, clWhite, true);
  return label;
}

TRadioGroup* MakeRadioGroup(const QString& caption, const QStringList& items, int columns,
                            int selected, const QFont& font, QWidget* parent) {
  auto* group = new TRadioGroup(caption, items, columns, parent);
  group->setFont(font);
  SetColors(group, clBtnFace, clNavy, true);
  group->SetItemIndex(selected);
  return group;
}

TCheckBox* MakeCheckBox(const QString& caption, QWidget* parent) {
  auto* box = new TCheckBox(caption, parent);
  box->setFont(MakeFont(TFace::GothicP, 13, true, true));
  SetColors(box, clBtnFace, clNavy, true);
  return box;
}

// Gives a control its layout name.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Artificial society"));
  setFont(MakeFont(TFace::GothicP, 12));
  SetColors(this, clBtnFace, clWindowText, true);
  separator_ = QLocale().decimalPoint().toStdString();
  CreateControls();
  SetTabOrder();
  LoadPictures();
  setFixedSize(FormClientWidth, FormClientHeight);
  move(FormLeft, FormTop);
  BitBtn1->setFocus();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  Label3 = Named(MakeNameLabel(QStringLiteral("Iteration"), this), "Label3");
  Label3->setGeometry(56, 510, 67, 16);
  Label2 = Named(MakeNameLabel(QStringLiteral("Round"), this), "Label2");
  Label2->setGeometry(72, 480, 48, 16);

  MapBox = Named(new TMapBox(this), "MapBox");
  MapBox->move(24, 40);
  MapBox->SetSize(TMapBox::MapWidth, TMapBox::MapHeight);
  MapBox->setFont(MakeFont(TFace::TimesNewRoman, 12));

  Image1 = Named(new TImage(this), "Image1");
  Image1->setGeometry(464, 8, 121, 153);

  Panel1 = Named(new TPanel(clScrollBar, this), "Panel1");
  Panel1->setGeometry(232, 448, 361, 129);
  RadioGroup2 = Named(MakeRadioGroup(QStringLiteral("Pmutation"), {"0.1", "0.2", "0.5"}, 1, 1,
                                     MakeFont(TFace::Gothic, 13, true), Panel1),
                      "RadioGroup2");
  RadioGroup2->setGeometry(16, 72, 25, 17);

  const QFont buttonFont = MakeFont(TFace::Gothic, 13, true);
  BitBtn1 = Named(new TBitBtn(QStringLiteral("Start"), this), "BitBtn1");
  BitBtn1->setGeometry(488, 504, 75, 25);
  BitBtn2 = Named(new TBitBtn(QStringLiteral("End"), this), "BitBtn2");
  BitBtn2->setGeometry(488, 536, 75, 24);
  for (TBitBtn* button : {BitBtn1, BitBtn2}) {
    button->setFont(buttonFont);
    SetColors(button, clBtnFace, clBlack, false);
    // Enter on a focused button presses that button
    button->setAutoDefault(true);
  }
  BitBtn2->setDefault(true);

  const QFont editFont = MakeFont(TFace::GothicP, 13);
  Edit1 = Named(new QLineEdit(this), "Edit1");
  Edit1->setGeometry(128, 480, 40, 21);
  Edit2 = Named(new QLineEdit(this), "Edit2");
  Edit2->setGeometry(128, 510, 40, 21);
  for (QLineEdit* edit : {Edit1, Edit2}) edit->setFont(editFont);

  Memo1 = Named(new QPlainTextEdit(this), "Memo1");
  Memo1->setGeometry(432, 168, 161, 265);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  RadioGroup1 = Named(MakeRadioGroup(QStringLiteral("Rounds"), {"10", "20", "500", "1000"}, 2, 0,
                                     MakeFont(TFace::Gothic, 13, true), this),
                      "RadioGroup1");
  RadioGroup1->setGeometry(248, 464, 113, 50);

  StaticText1 =
      Named(new TStaticText(QStringLiteral("Social Impact Simulation"), clInfoBk, clNavy, this),
            "StaticText1");
  StaticText1->setGeometry(61, 2, 265, 31);
  StaticText1->setFont(MakeFont(TFace::ArialBlack, 19));
  StaticText2 =
      Named(new TStaticText(QStringLiteral("Model No.x"), clHighlightText, clWindowText, this),
            "StaticText2");
  StaticText2->setGeometry(342, 8, 84, 22);
  StaticText2->setFont(MakeFont(TFace::ArialBlack, 13));

  const QFont settingFont = MakeFont(TFace::GothicP, 13, true);
  RadioGroup3 =
      Named(MakeRadioGroup(QStringLiteral("DimSize"), {"10", " 4", " 2"}, 2, 2, settingFont, this),
            "RadioGroup3");
  RadioGroup3->setGeometry(248, 544, 25, 25);
  CheckBox1 = Named(MakeCheckBox(QStringLiteral("Neumann Distance"), this), "CheckBox1");
  CheckBox1->setGeometry(480, 464, 97, 17);
  RadioGroup4 = Named(MakeRadioGroup(QStringLiteral("Initial Dist"),
                                     {"0.5", "0.4", "0.3", "0.2", "0.1"}, 1, 0, settingFont, this),
                      "RadioGroup4");
  RadioGroup4->setGeometry(368, 464, 97, 89);
  CheckBox2 = Named(MakeCheckBox(QStringLiteral("..."), this), "CheckBox2");
  CheckBox2->setGeometry(280, 552, 97, 17);

  Label4 = Named(MakeNameLabel(QStringLiteral("Speed"), this), "Label4");
  Label4->setGeometry(56, 548, 67, 16);
  TrackBar1 = Named(new QSlider(Qt::Horizontal, this), "TrackBar1");
  TrackBar1->setGeometry(128, 545, 96, 22);
  TrackBar1->setRange(TRunPace::Slowest, TRunPace::Fastest);
  TrackBar1->setPageStep(1);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setValue(TRunPace::Default);
  TrackBar1->setToolTip(QStringLiteral("Speed of a run: slow on the left, fastest on the right"));

  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool checked) { neumann_ = checked; });
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::OnSpeedChanged);
}

void TForm1::SetTabOrder() {
  std::vector<QWidget*> chain{BitBtn1, BitBtn2};
  for (QRadioButton* button : RadioGroup2->Buttons()) chain.push_back(button);
  chain.insert(chain.end(), {Edit1, Edit2, Memo1});
  for (QRadioButton* button : RadioGroup1->Buttons()) chain.push_back(button);
  for (QRadioButton* button : RadioGroup3->Buttons()) chain.push_back(button);
  chain.push_back(CheckBox1);
  for (QRadioButton* button : RadioGroup4->Buttons()) chain.push_back(button);
  chain.insert(chain.end(), {CheckBox2, TrackBar1});
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void TForm1::LoadPictures() {
  QFile photo(QStringLiteral(":/ui/assets/Parrot.jpg"));
  if (photo.open(QIODevice::ReadOnly)) Image1->SetPicture(DecodeJpeg(photo.readAll()));
  BitBtn1->SetGlyph(QImage(QStringLiteral(":/ui/assets/StartGlyph.bmp")), clOlive);
  BitBtn2->SetGlyph(QImage(QStringLiteral(":/ui/assets/EndGlyph.bmp")), clOlive);
}

void TForm1::FormCreate() {
  PaintB1();
}

void TForm1::PaintB1() {
  MapBox->SetSize(TMapBox::MapWidth, TMapBox::MapHeight);
  DefaultValues();
  StrategyMap();
  DrawMap();
}

void TForm1::DefaultValues() {
  society_.DefaultValues(Choice(ShareChoices, RadioGroup4->ItemIndex()),
                         Choice(DimSizeChoices, RadioGroup3->ItemIndex()), random_);
}

void TForm1::DrawMap() {
  DrawMap(society_);
}

void TForm1::BitBtn1Click() {
  if (driver_ != nullptr) return;
  const TRunSettings settings{Choice(RoundsChoices, RadioGroup1->ItemIndex()),
                              Choice(ShareChoices, RadioGroup4->ItemIndex()),
                              Choice(DimSizeChoices, RadioGroup3->ItemIndex())};
  driver_ = std::make_unique<TRunDriver>(society_, random_, *this, *this, settings, separator_);
  startHadFocus_ = BitBtn1->hasFocus();
  SetSettingsEnabled(false);
  driver_->Start();
  RefreshDisplays();
  pace_.SetSpeed(TrackBar1->value());
  sinceTick_.start();
  StartTimer();
}

void TForm1::BitBtn2Click() {
  close();
}

void TForm1::ShowRound(std::int32_t round) {
  round_ = round;
  roundShown_ = false;
}

void TForm1::ShowStep(std::int32_t step) {
  step_ = step;
  stepShown_ = false;
}

void TForm1::AppendLine(std::string_view line) {
  pendingLines_.append(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TForm1::StrategyMap() {
  MapBox->StrategyMap(width(), height());
}

void TForm1::DrawMap(const TSociety& society) {
  MapBox->DrawMap(society);
}

void TForm1::DrawAgent(const TSociety& society, int x, int y) {
  MapBox->DrawAgent(society, x, y);
}

void TForm1::closeEvent(QCloseEvent* event) {
  StopRun();
  event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // reaches the window only when the focused control did not take the key:
  // buttons and the log take Enter themselves
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    BitBtn2->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  AdvanceRun();
}

void TForm1::AdvanceRun() {
  if (driver_ == nullptr) return;
  const double elapsed = static_cast<double>(sinceTick_.nsecsElapsed()) * 1e-9;
  sinceTick_.start();
  bool done = false;
  if (pace_.Unpaced()) {
    // whole rounds for as long as a frame lasts, leaving a quarter of it to
    // the event loop for painting and input
    const QScreen* shown = screen();
    const double rate =
        shown != nullptr && shown->refreshRate() > 1.0 ? shown->refreshRate() : 60.0;
    const qint64 budget = static_cast<qint64>(0.75e9 / rate);
    const std::int32_t agentCount = society_.AgentCount();
    QElapsedTimer slice;
    slice.start();
    qint64 lastRound = 0;
    do {
      const qint64 before = slice.nsecsElapsed();
      const std::int32_t step = driver_->Step();
      done = driver_->Advance(step > 0 && step < agentCount ? agentCount - step : agentCount);
      lastRound = slice.nsecsElapsed() - before;
    } while (!done && slice.nsecsElapsed() + lastRound <= budget);
  } else {
    done = driver_->Advance(pace_.StepsDue(elapsed));
  }
  RefreshDisplays();
  if (done) FinishRun();
}

void TForm1::RefreshDisplays() {
  if (!roundShown_) {
    Edit1->setText(QString::number(round_));
    roundShown_ = true;
  }
  if (!stepShown_) {
    Edit2->setText(QString::number(step_));
    stepShown_ = true;
  }
  if (!pendingLines_.isEmpty()) {
    Memo1->appendPlainText(pendingLines_.join(QLatin1Char('\n')));
    pendingLines_.clear();
    QScrollBar* bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
  }
}

void TForm1::FinishRun() {
  timer_.stop();
  driver_.reset();
  SetSettingsEnabled(true);
  if (startHadFocus_ && (focusWidget() == nullptr || focusWidget() == BitBtn2)) BitBtn1->setFocus();
  emit RunEnded();
}

void TForm1::StopRun() {
  timer_.stop();
  driver_.reset();
  pendingLines_.clear();
}

void TForm1::SetSettingsEnabled(bool enabled) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{BitBtn1, RadioGroup1, RadioGroup4, RadioGroup3, CheckBox1})
    control->setEnabled(enabled);
}

void TForm1::StartTimer() {
  timer_.start(pace_.Unpaced() ? 0 : PacedTickMs, Qt::PreciseTimer, this);
}

void TForm1::OnSpeedChanged(int speed) {
  pace_.SetSpeed(speed);
  if (driver_ != nullptr) StartTimer();
}
