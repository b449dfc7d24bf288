// placeholder so the library has a source until the shell lands
namespace kv_game_placeholder { int Unused() { return 0; } }
