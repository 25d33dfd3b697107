# The code-reading driver and host API, over the reader modules.
velk_module(velk_codes
  SOURCES engine.cpp pass_plan.cpp results.cpp host_api.cpp overlay.cpp code_settings.cpp
          stream_overlay.cpp frame_search.cpp
  DEPS velk_core velk_frame velk_linear velk_datamatrix velk_qr velk_pdf417 velk_aztec
       ${OpenCV_LIBS})
