// placeholder so the library has a source until the updater lands
namespace kv_updater_placeholder { int Unused() { return 0; } }
