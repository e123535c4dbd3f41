#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "BitBtn.h"
#include "CheckBox.h"
#include "Image.h"
#include "MapBox.h"
#include "Panel.h"
#include "RadioGroup.h"
#include "RandomSource.h"
#include "RunDriver.h"
#include "RunInput.h"
#include "RunPace.h"
#include "RunView.h"
#include "Society.h"
#include "StaticText.h"

// The program's window: the map, the settings, the "Start" and "End"
// buttons, the round and step boxes and the run log.
//
// A run is stepped from a timer on the window's thread, a slice per tick,
// so the window keeps answering while it goes. The run's per-step reports
// are only recorded; the boxes and the log are brought up to date once per
// slice, when the screen is. The window owns the society, which lives from
// the window's creation to its end and is replaced only by FormCreate and
// by the start of a run, never by a repaint.
class TForm1 : public QWidget, public TRunView, public TRunInput {
  Q_OBJECT

 public:
  static constexpr int FormLeft = 202;
  static constexpr int FormTop = 28;
  static constexpr int FormClientWidth = 615;
  static constexpr int FormClientHeight = 583;

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls in creation order, under their layout names; later ones
  // lie above earlier ones. Label4 and TrackBar1 are the speed control.
  QLabel* Label3 = nullptr;
  QLabel* Label2 = nullptr;
  TMapBox* MapBox = nullptr;
  TImage* Image1 = nullptr;
  TPanel* Panel1 = nullptr;
  TRadioGroup* RadioGroup2 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  TRadioGroup* RadioGroup1 = nullptr;
  TStaticText* StaticText1 = nullptr;
  TStaticText* StaticText2 = nullptr;
  TRadioGroup* RadioGroup3 = nullptr;
  TCheckBox* CheckBox1 = nullptr;
  TRadioGroup* RadioGroup4 = nullptr;
  TCheckBox* CheckBox2 = nullptr;
  QLabel* Label4 = nullptr;
  QSlider* TrackBar1 = nullptr;

  // Initialises the society as the window is created.
  void FormCreate();
  // Sizes the map, makes a new society from "Initial Dist" and "DimSize"
  // and draws it.
  void PaintB1();
  // Starts a run with the settings in force now; ignored during a run.
  void BitBtn1Click();
  // Ends any run and closes the window, which ends the program.
  void BitBtn2Click();

  // A new random society from the current "Initial Dist" and "DimSize".
  void DefaultValues();
  void DrawMap();

  // TRunView and TRunInput: called by the run driver on this thread.
  void ShowRound(std::int32_t round) override;
  void ShowStep(std::int32_t step) override;
  void AppendLine(std::string_view line) override;
  void StrategyMap() override;
  void DrawMap(const TSociety& society) override;
  void DrawAgent(const TSociety& society, int x, int y) override;
  bool NeumannChecked() override { return neumann_; }

  const TSociety& Society() const { return society_; }
  bool Running() const { return driver_ != nullptr; }

 signals:
  // A run has reached its end and the window shows its final state.
  void RunEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void LoadPictures();
  void AdvanceRun();
  void RefreshDisplays();
  void FinishRun();
  void StopRun();
  void SetSettingsEnabled(bool enabled);
  void StartTimer();
  void OnSpeedChanged(int speed);

  TSociety society_{GridSize};
  TRandomSource random_;
  std::unique_ptr<TRunDriver> driver_;
  // the log's decimal separator, the locale's
  std::string separator_;
  // mirrors CheckBox1, read at every agent update
  bool neumann_ = false;
  // whether "Start" had the focus when the run began: disabling it moves the
  // focus on, and the end of the run gives it back
  bool startHadFocus_ = false;

  TRunPace pace_{GridSize * GridSize};
  QBasicTimer timer_;
  QElapsedTimer sinceTick_;
  // what the run reported since the displays were last brought up to date
  std::int32_t round_ = 0;
  std::int32_t step_ = 0;
  bool roundShown_ = true;
  bool stepShown_ = true;
  QStringList pendingLines_;
};
