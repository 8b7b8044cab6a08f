// A loadable module without any entry point of an in-process server.
extern "C" __attribute__((visibility("default"))) int ComTestEmptyModule() {
    return 0;
}
