// The application library lands here.
