#pragma once
// Settings stores of the test's own: the program reads and writes these folders
// instead of the user's and the machine's.

#include <QTemporaryDir>
#include <memory>

#include "app/test_hooks.h"

struct TempSettingsStores {
    std::unique_ptr<QTemporaryDir> user, machine;

    // A fresh, empty pair, in use from now on.
    void renew()
    {
        user = std::make_unique<QTemporaryDir>();
        machine = std::make_unique<QTemporaryDir>();
        SetSettingsFoldersForTests(user->path(), machine->path());
    }
};
