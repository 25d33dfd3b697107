// "Dorvan::ContourChooseSettings": lists the host's contour names, asks the host for the chosen
// one through its callback and makes the delivered contour the template on "Применить".
//
// The host answers by CreateTemplateContour, from inside the callback or later from any
// thread; the delivery stores the points under CS_ContoursTemplate before it clears
// waitingForContour, and everything here reads them under that lock.
#include <cstdio>

#include "api/velk_search.h"
#include "core/core.h"
#include "search/contour/older_contour.h"
#include "search/search.h"
#include "ui/search/contour_dialogs.h"

namespace velk::ui::contour {

namespace {

using forms::Rect;
using forms::Text;

// Names come from the host as 8-bit texts: shown as UTF-8, a byte that is none becomes U+FFFD.
std::string validUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 0;
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      // No overlong forms, surrogates or code points beyond U+10FFFF.
      uint32_t cp = c & (0x7F >> len);
      for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= least[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::vector<cv::Point2f> chooserContour() {
  velk::platform::ScopedLock lock(CS_ContoursTemplate);
  return contoursChooser.contour;
}

}  // namespace

ContourChooseSettings::ContourChooseSettings(forms::Form* owner)
    : Form("Dorvan::ContourChooseSettings",
           Text{"Выбор контура для поиска", "Choose the contour to search"},
           owner ? (owner->english() ? 9 : 1049) : LocalID.load(), {0, 0, 560, 360}),
      pictureBox_Contours(add<forms::PictureBox>("pictureBox_Contours", Rect{10, 10, 330, 300})),
      listBox1(add<forms::ListBox>("listBox1", Rect{350, 10, 200, 300})),
      button1(add<forms::Button>("button1", Text{"Применить", "Apply"}, Rect{350, 320, 95, 28})),
      button2(add<forms::Button>("button2", Text{"Отмена", "Cancel"}, Rect{455, 320, 95, 28})),
      WaiterToUpdateContour(addTimer("WaiterToUpdateContour")) {
  setFixedDialog();
  setTopMost(true);
  pictureBox_Contours.setSizeMode(forms::PictureSizeMode::Zoom);
  pictureBox_Contours.setBackColor(255, 255, 255);
  WaiterToUpdateContour.setInterval(100);
  WaiterToUpdateContour.stop();
  listBox1.SelectedIndexChanged = [this] { selected(); };
  WaiterToUpdateContour.Tick = [this] { tick(); };
  button1.Click = [this] { apply(); };
  button2.Click = [this] { close(); };
  Load = [this] { load(); };
  FormClosed = [this] {
    WaiterToUpdateContour.stop();
    contoursChooser.chooserOpen = false;
  };
}

ContourChooseSettings::~ContourChooseSettings() {
  *alive_ = false;
  // A form dropped without its close still hands CreateTemplateContour back to the template.
  contoursChooser.chooserOpen = false;
}

void ContourChooseSettings::load() {
  contoursChooser.chooserOpen = true;
  listBox1.clear();
  for (const std::string& name : AllContourObject) listBox1.add(validUtf8(name));
  if (listBox1.count() > 0) {
    listBox1.setSelectedIndex(0);
  } else {
    forms::messageBox(
        tr(Text{"Нет объектов для выбора контура!", "No objects to choose a contour from!"}),
        tr(Text{"Внимание", "Attention"}));
    // A close now, before the modal loop runs, would leave that loop waiting: the loop
    // closes the form as soon as it turns.
    std::weak_ptr<bool> alive = alive_;
    forms::postToApplication([this, alive] {
      if (auto a = alive.lock(); a && *a) close();
    });
  }
  const std::vector<cv::Point2f> contour = templateContour();
  if (contour.size() > 1) preview(contour);
  FormLoad = true;
}

void ContourChooseSettings::selected() {
  if (!FormLoad) return;
  const ContourCallback callback = CallBackFuncForGetContour.load();
  if (!callback) return;
  contoursChooser.waitingForContour = true;
  // The host may answer inside the call: no lock is held here.
  callback(listBox1.selectedIndex());
  WaiterToUpdateContour.start();
}

void ContourChooseSettings::tick() {
  if (contoursChooser.waitingForContour) return;
  WaiterToUpdateContour.stop();
  const std::vector<cv::Point2f> contour = chooserContour();
  if (contour.size() > 1) preview(contour);
}

void ContourChooseSettings::preview(const std::vector<cv::Point2f>& contour) {
  try {
    ImageforShowContours = drawContourPreview(contour, calibration.Correlation_mm_px, false);
    showPreview(pictureBox_Contours, ImageforShowContours);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
  }
}

void ContourChooseSettings::apply() {
  {
    velk::platform::ScopedLock lock(CS_ContoursTemplate);
    // Nothing delivered: the template stays, with its own perimeter.
    if (!contoursChooser.contour.empty()) ContourTemplate = contoursChooser.contour;
    TemplateContourSize = templateContourPerimeter(ContourTemplate);
  }
  UpdateSearchForShow();
  close();
}

}  // namespace velk::ui::contour
