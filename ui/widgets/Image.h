#pragma once

#include <QImage>
#include <QWidget>

// A picture shown centred in the widget's frame. Where the picture is larger
// than the frame it is cut evenly, the odd row or column at the far side.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  // Where the picture's top-left corner lies in the widget.
  QPoint PictureOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};
