#include "ui/UserDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/SeedDialog.h"

QString TDesktopDialogs::SaveFileName(QWidget* parent, const QString& title,
                                      const QString& suggested, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

void TDesktopDialogs::ShowError(QWidget* parent, const QString& title, const QString& message) {
  QMessageBox::warning(parent, title, message);
}

std::optional<TSeedChoice> TDesktopDialogs::AskSeed(QWidget* parent,
                                                    std::optional<std::uint32_t> next) {
  TSeedDialog dialog(next, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Choice();
}
