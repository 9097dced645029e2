#pragma once

namespace horavex::ui {

// What the program's own windows are to assistive technologies: the main window a frame (a
// window with a title and menu), the statistics and alarm windows and the details popup dialogs.
// Plain widgets that are windows would otherwise read as "filler". Installs a factory with Qt's
// accessibility once; later calls do nothing. Each such window calls it when it is built.
void InstallAccessibleRoles();

} // namespace horavex::ui
