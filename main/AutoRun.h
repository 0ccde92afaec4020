#pragma once

class TMainForm;
class TVideoFileStore;

// Start-up automation for the real-display smoke test and the screenshot script, switched on
// by environment variables (nothing happens without them):
//   TV_REPORT_READY=1        prints "window shown" on standard output once the window is on the
//                            screen, and "thumbnails ready" once every listed file has its media
//                            information and thumbnail (or "thumbnails missing" after 60 s).
//   TV_SCREENSHOT_DIR=<dir>  once the thumbnails are ready, shows each step in turn, writes a
//                            picture of the window as shown on the screen for each
//                            (step-1-add-file.png, step-1-keyboard-focus.png with the add
//                            button focused as Tab focuses it, step-2-edit.png, step-2-edit-device.png
//                            with a device chosen, step-3-convert.png, about.png with the About
//                            dialog), converts the list (step-3-converting.png,
//                            step-3-complete.png), then closes the window.
//   TV_SCREENSHOT_PREFIX=<p> put before each picture's name ("de-step-1-add-file.png").
//   TV_SCREENSHOT_RUN=0      no conversion run: the window closes after the About dialog.
void StartAutoRun(TMainForm &Window, TVideoFileStore &Store);
