#pragma once
// Answers the message boxes a window shows while a test drives it: each box is recorded and
// closed with its OK button as soon as it is up.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

struct ShownBox {
  QMessageBox::Icon icon;
  std::string title;
  std::string text;
};

class MessageBoxAnswerer {
public:
  MessageBoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Boxes live on the stack, so a new one may reuse an old one's address: mark them.
      if (!box || !box->isVisible() || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      boxes_.push_back({box->icon(), box->windowTitle().toStdString(), box->text().toStdString()});
      box->button(QMessageBox::Ok)->click();
    });
    timer_.start(5);
  }
  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes_) t.push_back(b.text);
    return t;
  }
  void Clear() { boxes_.clear(); }

private:
  QTimer timer_;
  std::vector<ShownBox> boxes_;
};
