// A check box whose text never widens its window: it asks for room for its whole text, makes do with
// less, and draws what fits with an ellipsis (the whole text is its tooltip then).
#pragma once

#include <QCheckBox>

class TElidedCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    explicit TElidedCheckBox(QWidget* parent = nullptr);

    // The box, its icon and a few characters: a layout may shrink it that far.
    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString ShownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
