// placeholder so the library has a source
namespace kv_engine_placeholder { int Unused() { return 0; } }
