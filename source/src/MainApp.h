#pragma once
// The application object: prepares the toolkit (locale, image handlers, translations),
// creates the one main window and, at exit, shuts the protocol runtime down.
// Created by the toolkit's entry point; GUI thread only.

#include <memory>

#include <wx/app.h>
#include <wx/cmdline.h>

#include "source/src/WindowLanguage.h"

class MainApp : public wxApp {
 public:
  bool Initialize(int& argc, wxChar** argv) override;  // the toolkit started (ToolkitStart)
  bool OnInit() override;
  int OnExit() override;
  // `lanvo [FILE.csv]`: a plan file to import once the window is up (the desktop entry's %f).
  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;

 private:
  // Lives as long as the application, so that texts looked up after start-up are looked up
  // in the user's language too.
  std::unique_ptr<WindowLanguage> language;
  wxString planFile;
};
