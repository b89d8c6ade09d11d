#pragma once
// The About window: the results the program shows, and its makers in slowly rising text.

#include <QDialog>

class QGroupBox;
class QPushButton;

namespace dialogs {

class TSecretPanel;

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  // Shows the window modally; it exists only for this call.
  static void View();

  explicit TfrmAbout(QWidget* parent = nullptr);

  // The lines that rise through the panel: the makers over two lines, three empty lines,
  // the project's web address and one empty line.
  static QStringList PanelLines();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QGroupBox* cxGroupBox1 = nullptr;
  TSecretPanel* SecretPanel1 = nullptr;
  QPushButton* cxButton1 = nullptr;
};

} // namespace dialogs
