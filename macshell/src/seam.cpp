// The platform seam lands here.
