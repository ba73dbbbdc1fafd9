#pragma once
// The log's scroll bar. Its range and value follow every paint of a stream, but it repaints only
// when its thumb moves or changes size by a pixel: in a long log followed at its end the thumb
// sits at the bottom, and a style paints a scroll bar at great cost.

#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <optional>

namespace ui::qt {

class LogScrollBar final : public QScrollBar {
  public:
    explicit LogScrollBar(QWidget* parent = nullptr);
    // Sets range, page and value, repainting only if the thumb looks different.
    void Set(int maximum, int page, int value);

  protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void initStyleOption(QStyleOptionSlider* option) const override;

  private:
    QRect Thumb();

    bool setting_ = false;
    QRect painted_thumb_;
    bool painted_enabled_ = false;
    std::optional<QStyleOptionSlider> option_; // the last one filled, for Thumb
};

} // namespace ui::qt
