#include "ui/HelpWindow.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/WindowHelp.h"

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Artificial society — Help"));
  setModal(false);
  text_ = new QTextBrowser(this);
  text_->setObjectName(QStringLiteral("HelpText"));
  text_->setOpenLinks(false);
  text_->setHtml(QString::fromStdString(WindowHelp::Html()));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  // wide and tall enough for the whole help on a screen that holds it
  QSize size(600, 720);
  if (const QScreen* screen = parent != nullptr ? parent->screen() : nullptr)
    size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
  resize(size);
  // the text takes the focus, so that the arrow keys scroll it
  text_->setFocus();
}
