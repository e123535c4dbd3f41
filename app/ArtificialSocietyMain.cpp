#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "ui/Form1.h"
#include "ui/WindowOptions.h"

namespace {

// Bad input ends the program with one line naming it and status 2.
int Refuse(const std::string& error) {
  std::cerr << "artificial-society: " << error << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own options are checked before the toolkit starts, so a
  // bad one is reported even without a display.
  const auto early = WindowOptions::Parse({argv, argv + argc}, true);
  if (!early.Error.empty()) return Refuse(early.Error);
  if (early.Options.Help) {
    std::cout << WindowOptions::Usage();
    return 0;
  }
  if (early.Options.Version) {
    std::cout << "artificial-society " << SOCIETY_VERSION << '\n';
    return 0;
  }
  QApplication application(argc, argv);
  // Qt has taken its own options out of argv: what is left must be ours.
  const auto arguments = WindowOptions::Parse({argv, argv + argc}, false);
  if (!arguments.Error.empty()) return Refuse(arguments.Error);
  TForm1 form1(arguments.Options.Seed);
  form1.show();
  return application.exec();
}
