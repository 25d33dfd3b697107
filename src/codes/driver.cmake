velk_module(velk_codes SOURCES code_settings_standin.cpp DEPS velk_core)
