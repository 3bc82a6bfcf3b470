#pragma once
// The folders Qt's file dialog visits while it is being built, asked first where no answer can
// freeze the window.
//
// Inside its constructor, on the UI thread, Qt's dialog goes to the folder a dialog of the process
// was last in (or, for the first one, the folder its settings remember), looks up each place beside
// its listing and the home folder, and later each folder of its "Look in" list when that list is
// opened. The places, the list and the last folder are remembered in Qt's own settings (the
// FileDialog group of QtProject.conf). One of them on a mount that no longer answers froze the
// window before the picker showed.
//
// So the last folder lives in the settings alone: a closed picker hands it over (TakeLastFolder),
// which clears Qt's memory of it in the process, and it is written back once the picker is deleted
// (RememberLastFolder). Before a picker is built, each remembered folder, the working folder and
// the home folder are asked on the pool, all at once, for at most a second together. Places and
// "Look in" folders that did not answer as folders are taken out of the settings, as Qt itself drops
// a place that no longer exists. The picker starts in the last folder if it answered, else in the
// working folder, else in the home folder, else in "/", and the settings say so.
//
// A check still waiting from an earlier picker is not started again: its folder counts as not
// answering, so a mount that never answers holds one pool thread per folder however often a picker
// opens.
//
// Left to Qt: the home folder itself (Qt's settings live there, and the dialog always lists it).

#include <chrono>

#include <QString>
#include <qcoro/qcorotask.h>

class QFileDialog;

namespace zentorra::app {

// How long a picker waits, at most, for the remembered folders to answer.
inline constexpr std::chrono::milliseconds kRememberedPlacesWait{1000};

// Asks the remembered folders, forgets those that did not answer, and returns the folder the
// picker is to be built in (pass it to the constructor).
QCoro::Task<QString> AnsweringStartFolderAsync();

// The folder `closed` was in; afterwards no dialog of the process remembers one. Asks nothing.
QString TakeLastFolder(QFileDialog& closed);

// Writes `folder` as the last folder into the settings; call it once the picker is deleted, whose
// destructor writes its own (none).
void RememberLastFolder(const QString& folder);

}  // namespace zentorra::app
