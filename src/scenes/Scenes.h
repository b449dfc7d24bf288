#pragma once
// The scene table: every scene built so far registers its task's creator with the main task manager.
// A scene without a creator starts no task when it is asked for (the screen stays as the fade leaves it).
void RegisterScenes();
