// "Настройка поиска": the older generation's template matching and feature-point settings,
// taking effect by saving the camera's settings file and reloading the template.
#include <charconv>
#include <cstdio>
#include <string>

#include "search/search.h"
#include "ui/search/dialog_parts.h"
#include "ui/search/search_dialogs.h"

namespace velk::ui::search {

namespace {

// Edits the global searchSetting, using tables of this type to pair each list text with the name
// kept in the settings. load() fills the controls and then sets isFormLoad; the method, level and
// feature handlers wait for that flag, while the angle, object count and level-leave handlers do
// not check it. With a camera open, a change of method, angle or the feature switch saves and
// reloads at once. A new detector or descriptor reloads the template without saving, and the
// level, count and matcher just change searchSetting. Closing the dialog with a camera open saves
// whatever is still unsaved.
struct Entry {
  const char* shown;
  const char* stored;
};
// A position here is also the position in DetectorList. The two spellings can differ: "Shi-Tomasi"
// is stored with blanks around the hyphen, and indexOf() finds it by that exact form.
constexpr Entry kDetectors[] = {{"Harris", "Harris"}, {"Shi-Tomasi", "Shi - Tomasi"},
                                {"FAST", "FAST"},     {"BLOB", "BLOB"},
                                {"SIFT", "SIFT"},     {"ORB", "ORB"},
                                {"BRISK", "BRISK"},   {"KAZE", "KAZE"},
                                {"AKAZE", "AKAZE"},   {"AGAST", "AGAST"},
                                {"MSER", "MSER"}};
constexpr Entry kDescriptors[] = {
    {"SIFT", "sift"}, {"ORB", "orb"}, {"BRISK", "brisk"}, {"KAZE", "kaze"}, {"AKAZE", "akaze"}};
// Positions of BRISK in the two tables, shown when a stored name is unknown. They must follow if
// entries are inserted or moved.
constexpr int kBriskDetector = 6, kBriskDescriptor = 2;

bool cameraOpen() { return cameraSetting.opened; }

// Callers check cameraOpen() first. The save comes before the reload, so the file already holds
// the change when LoadTemplate() runs.
void saveAndReload() {
  SaveParam(static_cast<int>(cameraSetting.cameraType));
  LoadTemplate();
}

// Exact, case-sensitive match on the stored name: among the descriptors "orb" gives 1, while "ORB"
// matches nothing and gives the fallback.
template <size_t N>
int indexOf(const Entry (&list)[N], const std::string& stored, int otherwise) {
  for (size_t i = 0; i < N; ++i)
    if (stored == list[i].stored) return static_cast<int>(i);
  return otherwise;
}

// A decimal integer with optional blanks around and an optional sign, else nothing.
bool parseInteger(const std::string& text, int& value) {
  size_t begin = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  // Empty or blank text has no first character to point at, so it must leave before the pointers
  // are formed.
  if (begin == std::string::npos) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end + 1;
  // std::from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand.
  if (*first == '+') ++first;
  auto [at, error] = std::from_chars(first, last, value);
  // The number must reach the end of the trimmed text: " +85 " gives 85, but "85x" fails with
  // value already set to 85. Callers must not use value after a false result.
  return error == std::errc() && at == last && first != last;
}

}  // namespace

// Each text pair holds the Russian and the English wording, and LocalID is passed to the form as
// its language.
SettingSearch::SettingSearch()
    : Form("Dorvan::SettingSearch", {"Настройка поиска", "Search settings"}, LocalID,
           {0, 0, 420, 470}),
      groupBox1(add<forms::GroupBox>("groupBox1",
                                     forms::Text{"Поиск по шаблону", "Template search"},
                                     forms::Rect{10, 10, 400, 240})),
      label1(add<forms::Label>("label1", forms::Text{"Метод поиска:", "Search method:"},
                               forms::Rect{10, 25, 200, 22})),
      comboBox3(add<forms::ComboBox>("comboBox3", forms::Rect{220, 25, 170, 24})),
      label2(add<forms::Label>("label2", forms::Text{"Совпадение не менее, %", "Match at least, %"},
                               forms::Rect{10, 60, 200, 22})),
      numericUpDown1(add<forms::NumericUpDown>("numericUpDown1", forms::Rect{220, 60, 80, 24})),
      label5(add<forms::Label>(
          "label5",
          forms::Text{
              "*также используется для вычисления \r\n  процента совпадения в других методах",
              "*also used to compute \r\n  the match percentage of the other methods"},
          forms::Rect{10, 88, 380, 40})),
      label3(add<forms::Label>("label3", forms::Text{"Макс. угол", "Max. angle"},
                               forms::Rect{10, 135, 200, 22})),
      numericUpDown3(add<forms::NumericUpDown>("numericUpDown3", forms::Rect{220, 135, 80, 24})),
      label4(
          add<forms::Label>("label4", forms::Text{"Шаг", "Step"}, forms::Rect{10, 170, 200, 22})),
      numericUpDown4(add<forms::NumericUpDown>("numericUpDown4", forms::Rect{220, 170, 80, 24})),
      label6(add<forms::Label>("label6", forms::Text{"Макс.  число объектов", "Max.  object count"},
                               forms::Rect{10, 205, 200, 22})),
      numericUpDown5(add<forms::NumericUpDown>("numericUpDown5", forms::Rect{220, 205, 80, 24})),
      groupBox2(add<forms::GroupBox>("groupBox2",
                                     forms::Text{"Поиск по особым точкам", "Feature point search"},
                                     forms::Rect{10, 260, 400, 200})),
      checkBox1(add<forms::CheckBox>(
          "checkBox1", forms::Text{"Включить поиск по точкам", "Enable feature point search"},
          forms::Rect{10, 25, 380, 24})),
      label7(add<forms::Label>("label7", forms::Text{"Детектор", "Detector"},
                               forms::Rect{10, 60, 200, 22})),
      DetectorList(add<forms::ComboBox>("DetectorList", forms::Rect{220, 60, 170, 24})),
      label8(add<forms::Label>("label8", forms::Text{"Дескриптор", "Descriptor"},
                               forms::Rect{10, 100, 200, 22})),
      comboBox1(add<forms::ComboBox>("comboBox1", forms::Rect{220, 100, 170, 24})),
      label9(add<forms::Label>("label9", forms::Text{"Алгоритм совпадения", "Matching algorithm"},
                               forms::Rect{10, 140, 200, 22})),
      comboBox2(add<forms::ComboBox>("comboBox2", forms::Rect{220, 140, 170, 24})) {
  setFixedDialog();
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &label1, &comboBox3, &label2, &numericUpDown1, &label5, &label3, &numericUpDown3,
           &label4, &numericUpDown4, &label6, &numericUpDown5})
    groupBox1.adopt(*c);
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           &checkBox1, &label7, &DetectorList, &label8, &comboBox1, &label9, &comboBox2})
    groupBox2.adopt(*c);
  for (const char* item : {"TM_SQDIFF", "TM_CCORR", "TM_CCOEFF "}) comboBox3.add(item);
  // Filled in table order, because load() and the change handlers use the list index directly as
  // the table index.
  for (const Entry& e : kDetectors) DetectorList.add(e.shown);
  for (const Entry& e : kDescriptors) comboBox1.add(e.shown);
  comboBox2.add("Brute-Force Matcher");
  comboBox2.add("K-Nearest Neighbour");
  // The lists start disabled to agree with the unticked checkBox1; load() and featuresTicked()
  // enable them.
  for (forms::ComboBox* list : {&DetectorList, &comboBox1, &comboBox2}) list->setEnabled(false);
  numericUpDown1.setMaximum(100);
  numericUpDown1.setValue(90);
  // Lets unfinished or invalid text reach levelText(), which does its own parsing and range check.
  numericUpDown1.setAcceptsAnyText(true);
  numericUpDown3.setMinimum(-89);
  numericUpDown3.setMaximum(90);
  numericUpDown3.setValue(90);
  numericUpDown4.setMaximum(90);
  numericUpDown4.setDecimalPlaces(1);
  numericUpDown4.setIncrement(0.1);
  numericUpDown4.setValue(1);
  numericUpDown5.setMinimum(1);
  numericUpDown5.setMaximum(100);

  // Handlers come after the defaults for a reason: the angle and count handlers do not check
  // isFormLoad, so setting the maximum angle to 90 above would otherwise overwrite the stored one.
  comboBox3.SelectedIndexChanged = [this] { methodChanged(); };
  numericUpDown1.ValueChanged = [this] {
    if (isFormLoad) searchSetting.SearchLevel = static_cast<int32_t>(numericUpDown1.value());
  };
  numericUpDown1.TextChanged = [this] { levelText(); };
  numericUpDown1.Leave = [this] { levelLeft(); };
  numericUpDown5.ValueChanged = [this] {
    searchSetting.SearchCount = static_cast<int32_t>(numericUpDown5.value());
  };
  numericUpDown3.ValueChanged = [this] { angleMax(); };
  numericUpDown4.ValueChanged = [this] { angleStep(); };
  checkBox1.CheckedChanged = [this] { featuresTicked(); };
  DetectorList.SelectedIndexChanged = [this] { detectorChanged(); };
  comboBox1.SelectedIndexChanged = [this] { descriptorChanged(); };
  comboBox2.SelectedIndexChanged = [this] { matcherChanged(); };
  Load = [this] { load(); };
  FormClosed = [] {
    if (cameraOpen()) SaveParam(static_cast<int>(cameraSetting.cameraType));
  };
}

void SettingSearch::setAngleBoxes(bool on) {
  numericUpDown3.setEnabled(on);
  numericUpDown4.setEnabled(on);
}

void SettingSearch::load() {
  SearchParam& s = searchSetting;
  // An unknown name shows BRISK but is not replaced in searchSetting, since detectorChanged()
  // ignores changes until loading ends.
  DetectorList.setSelectedIndex(indexOf(kDetectors, s.FeaturesDetectType, kBriskDetector));
  comboBox1.setSelectedIndex(indexOf(kDescriptors, s.FeaturesDescType, kBriskDescriptor));
  comboBox2.setSelectedIndex(s.FeaturesMatchType == "bf" ? 0 : 1);
  checkBox1.setChecked(s.FeaturesSearch);
  // featuresTicked() does nothing during loading, so the lists have to be enabled here.
  if (s.FeaturesSearch)
    for (forms::ComboBox* list : {&DetectorList, &comboBox1, &comboBox2}) list->setEnabled(true);
  // Method 3 selects entry 1 and method 5 entry 2; 1 and any unknown number select entry 0. The
  // angle boxes are enabled for entry 1 alone.
  const int entry = s.Match_method == 3 ? 1 : s.Match_method == 5 ? 2 : 0;
  comboBox3.setSelectedIndex(entry);
  setAngleBoxes(entry == 1);
  // A stored value outside a box's range shows clamped; the read-back stores what it shows.
  auto clamped = [](forms::NumericUpDown& box, double v) {
    box.setValue(std::min(std::max(v, box.minimum()), box.maximum()));
  };
  clamped(numericUpDown3, s.TMatchAngleMax);
  clamped(numericUpDown4, s.TMatchAngleStep);
  s.TMatchAngleMax = static_cast<float>(numericUpDown3.value());
  s.TMatchAngleStep = static_cast<float>(numericUpDown4.value());
  clamped(numericUpDown1, s.SearchLevel);
  clamped(numericUpDown5, s.SearchCount);
  isFormLoad = true;
}

void SettingSearch::methodChanged() {
  if (!isFormLoad) return;
  switch (comboBox3.selectedIndex()) {
    case 0:
      searchSetting.Match_method = 1;
      setAngleBoxes(false);
      break;
    case 1:
      searchSetting.Match_method = 3;
      setAngleBoxes(true);
      break;
    case 2:
      searchSetting.Match_method = 5;
      setAngleBoxes(false);
      break;
    default:
      // No selection counts as method 1, with the angle boxes left as they are.
      searchSetting.Match_method = 1;
      break;
  }
  if (cameraOpen()) saveAndReload();
}

void SettingSearch::levelText() {
  if (!isFormLoad) return;
  const std::string text = numericUpDown1.text();
  // An emptied box is left alone so that the user can type a new number; levelLeft() deals with it
  // if it stays empty.
  if (text.empty()) return;
  int level = 99;
  // Anything but a whole number from 0 to 100 becomes 99: "85" stays 85, while "150", "-5" and
  // "abc" all give 99. The reset is needed because a failed parse may already have changed level.
  if (!parseInteger(text, level) || level < 0 || level > 100) level = 99;
  numericUpDown1.setValue(level);
  searchSetting.SearchLevel = static_cast<int32_t>(numericUpDown1.value());
}

void SettingSearch::levelLeft() {
  // A box left empty means level 0. Both value and text are set, so the field does not stay blank.
  if (numericUpDown1.text().empty()) {
    numericUpDown1.setValue(0);
    numericUpDown1.setText("0");
  }
  searchSetting.SearchLevel = static_cast<int32_t>(numericUpDown1.value());
}

void SettingSearch::angleMax() {
  // The stream's overlay stays off while the settings and the template change under it.
  const bool showing = ShowSearch.exchange(false);
  tagged("Error 12 5 \n", [this] {
    searchSetting.TMatchAngleMax = static_cast<float>(numericUpDown3.value());
    if (cameraOpen()) saveAndReload();
  });
  ShowSearch = showing;
}

void SettingSearch::angleStep() {
  tagged("Error 12 6 \n", [this] {
    // The step is kept in searchSetting even without a camera; saving and reloading need an open
    // one.
    searchSetting.TMatchAngleStep = static_cast<float>(numericUpDown4.value());
    if (cameraOpen()) saveAndReload();
  });
}

void SettingSearch::featuresTicked() {
  if (!isFormLoad) return;
  tagged("Error 12 3 \n", [this] {
    const bool on = checkBox1.checked();
    searchSetting.FeaturesSearch = on;
    // The three lists follow the tick, but their selections and the stored names stay, so ticking
    // again resumes with the same choice.
    for (forms::ComboBox* list : {&DetectorList, &comboBox1, &comboBox2}) list->setEnabled(on);
    if (cameraOpen()) saveAndReload();
  });
}

void SettingSearch::detectorChanged() {
  if (!isFormLoad) return;
  const int i = DetectorList.selectedIndex();
  // The stored spelling goes into the settings, not the shown one. An index outside the table,
  // such as -1 for no selection, gives BRISK, the same fallback as in load().
  const std::string name =
      i >= 0 && i < static_cast<int>(std::size(kDetectors)) ? kDetectors[i].stored : "BRISK";
  searchSetting.FeaturesDetectType = name;
  // Reloaded whether or not a camera is open. The new name is not saved here but by the next save,
  // at the latest on closing with a camera open.
  tagged("Error LoadTemple \n", [] { LoadTemplate(); });
  std::printf("Detect %s\n", name.c_str());
}

void SettingSearch::descriptorChanged() {
  if (!isFormLoad) return;
  const int i = comboBox1.selectedIndex();
  // Descriptor names are stored in lower case, so the fallback is "brisk" here and "BRISK" for the
  // detector.
  const std::string name =
      i >= 0 && i < static_cast<int>(std::size(kDescriptors)) ? kDescriptors[i].stored : "brisk";
  searchSetting.FeaturesDescType = name;
  tagged("Error LoadTemple \n", [] { LoadTemplate(); });
  std::printf("Disc: %s\n", name.c_str());
}

void SettingSearch::matcherChanged() {
  if (!isFormLoad) return;
  // Entry 0 is "bf"; everything else, no selection included, is "knn", matching how load() reads
  // it. Unlike the detector and descriptor, the matcher does not reload the template.
  const std::string name = comboBox2.selectedIndex() == 0 ? "bf" : "knn";
  searchSetting.FeaturesMatchType = name;
  std::printf("match: %s\n", name.c_str());
}

}  // namespace velk::ui::search
