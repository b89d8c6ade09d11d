#pragma once
// The maintenance window: rebuilds the program's table files (and the resource script that
// builds them in) from the exam database. Opened only through Gen_SHOW.

#include <QDialog>

#include <memory>

#include "generator/generate.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace generator {

class TDataSetTableModel;

// A folder field: a line of text with a button that opens the folder picker.
class TFolderEdit : public QWidget {
public:
  explicit TFolderEdit(QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& text);
  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return browse_; }

private:
  void Browse();
  QLineEdit* edit_;
  QToolButton* browse_;
};

class TGenerateForm : public QDialog {
  Q_OBJECT
public:
  explicit TGenerateForm(QWidget* parent = nullptr);
  // Stores the input fields (the password in the keyring) as the window goes.
  ~TGenerateForm() override;

  // Creates the window, shows it modally and destroys it, also when showing fails.
  static void Gen_SHOW(QWidget* parent = nullptr);

  // (Re)opens the connection with the fields as they stand; throws the client's error.
  void ConnectDB();

  // The four buttons.
  void Button1Click();  // territory tree
  void Button2Click();  // every subject by school
  void Button3Click();  // school types
  void Button4Click();  // every subject by area

  // Appends one line to the resource script in the output folder; never fails.
  void AddToRC(const QString& resName, const QString& resType, const QString& fileName);

  TGenerateData& Data() { return data_; }
  // Whether an export is running (the buttons are held back meanwhile).
  bool Busy() const { return busy_; }

  // Closing waits while an export runs.
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  class Host;
  void Run(TExportKind kind);
  TExportSettings CurrentSettings() const;
  void Restore();
  void Store();
  void SetButtonsEnabled(bool on);

  TGenerateData data_;
  memdata::TDataSource dsSubjList_;
  std::unique_ptr<Host> host_;
  bool busy_ = false;

  QPushButton* Button1;
  TFolderEdit* deOut;
  QLabel* Label1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QGroupBox* gbConn;
  QLineEdit* edServer;
  QLineEdit* edBase;
  QLineEdit* edUser;
  QLineEdit* edPassword;
  QCheckBox* cbAddToRC;
  QTableView* DBGrid1;
  TDataSetTableModel* gridModel_;
};

} // namespace generator
