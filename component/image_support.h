#pragma once

#include "component/image_support_interfaces.h"
#include "component/opened_images.h"
#include "toolbox/colour/colour.h"

#include <atomic>

class module_lock_count;

// The component object: the eight interfaces and ISupportErrorInfo on one object.
class CQUASPECT_image_support final : public IAbout,
                                      public IImageSupport,
                                      public IUserBackgroundColour,
                                      public IColourDifference,
                                      public IWriteColour,
                                      public ICalibrationData,
                                      public ICoordinateTranslations2,
                                      public ISupportErrorInfo {
public:
    // Objects are made only by the class object, through the module's creation helper.
    template <class Object> friend HRESULT server__create_object(REFIID iid, void** object);

    CQUASPECT_image_support(const CQUASPECT_image_support&) = delete;
    CQUASPECT_image_support& operator=(const CQUASPECT_image_support&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

    // IAbout
    HRESULT get_name(BSTR* component_name) override;
    HRESULT get_release_version(BSTR* component_version) override;
    HRESULT get_build(BSTR* component_build) override;
    HRESULT get_copyright(BSTR* component_copyright) override;

    // IImageSupport
    HRESULT GetImageData(char calculate_for_printer, BSTR LCh_image_file_name, ULONG illuminant,
                         ULONG observer, float X, float Y, float Z,
                         char enable_chromatic_adaptation, char mark_out_of_gamut_in_black_enabled,
                         ULONG* image_width, ULONG* image_height, float* percent_in_gamut,
                         std::uint16_t* display_text_R, std::uint16_t* display_text_G,
                         std::uint16_t* display_text_B, char* ok, __RGBA_List** RGBAs) override;
    HRESULT GetTileData(char calculate_for_printer, ULONG illuminant, ULONG observer, float X,
                        float Y, float Z, char enable_chromatic_adaptation,
                        char mark_out_of_gamut_in_black_enabled, char* is_in_gamut,
                        std::uint16_t* display_text_R, std::uint16_t* display_text_G,
                        std::uint16_t* display_text_B, char* ok, __RGB_coordinate** RGB) override;
    HRESULT GetMandSBackgroundRGB(ULONG illuminant, ULONG observer,
                                  char enable_chromatic_adaptation,
                                  char mark_out_of_gamut_in_black_enabled,
                                  __RGB_coordinate** RGB) override;
    HRESULT GetMunsellN5BackgroundRGB(ULONG illuminant, ULONG observer,
                                      char enable_chromatic_adaptation,
                                      char mark_out_of_gamut_in_black_enabled,
                                      __RGB_coordinate** RGB) override;
    HRESULT GetMunsellN7BackgroundRGB(ULONG illuminant, ULONG observer,
                                      char enable_chromatic_adaptation,
                                      char mark_out_of_gamut_in_black_enabled,
                                      __RGB_coordinate** RGB) override;
    HRESULT GetBackgroundWhiteRGB(ULONG illuminant, ULONG observer,
                                  char enable_chromatic_adaptation,
                                  char mark_out_of_gamut_in_black_enabled,
                                  __RGB_coordinate** RGB) override;
    HRESULT GetBackgroundBlackRGB(ULONG illuminant, ULONG observer,
                                  char enable_chromatic_adaptation,
                                  char mark_out_of_gamut_in_black_enabled,
                                  __RGB_coordinate** RGB) override;

    // IUserBackgroundColour
    HRESULT GetUserBackgroundRGB(ULONG illuminant, ULONG observer, char enable_chromatic_adaptation,
                                 char mark_out_of_gamut_in_black_enabled,
                                 __RGB_coordinate** RGB) override;
    HRESULT HasUserBackground(char* has_user_background) override;
    HRESULT SetUserBackground(__SpectralCurve* curve) override;
    HRESULT SetUserBackground_XYZ(float X, float Y, float Z, ULONG illuminant,
                                  ULONG observer) override;

    // IColourDifference
    HRESULT GetCIELabColourDifference(float standard_X, float standard_Y, float standard_Z,
                                      float batch_X, float batch_Y, float batch_Z, ULONG illuminant,
                                      ULONG observer, float* overall_delta, float* stimulus_L,
                                      float* stimulus_a, float* stimulus_b, float* stimulus_C,
                                      float* stimulus_h) override;
    HRESULT GetCMC2_1ColourDifference(float standard_X, float standard_Y, float standard_Z,
                                      float batch_X, float batch_Y, float batch_Z, ULONG illuminant,
                                      ULONG observer, float* overall_delta, float* stimulus_L,
                                      float* stimulus_a, float* stimulus_b, float* stimulus_C,
                                      float* stimulus_h) override;

    // IWriteColour
    HRESULT AppendColourFromQTXFileToEnvironmentFile(BSTR environment_filename, BSTR qtx_filename,
                                                     ULONG colour_index) override;
    HRESULT AppendRecolouredImageToEnvironmentFile(BSTR environment_filename, BSTR image_filename,
                                                   BSTR qtx_filename, ULONG colour_index) override;
    HRESULT AppendMunsellN5ColourToEnvironmentFile(BSTR environment_filename) override;
    HRESULT AppendMunsellN7ColourToEnvironmentFile(BSTR environment_filename) override;
    HRESULT AppendBlackColourToEnvironmentFile(BSTR environment_filename) override;
    HRESULT AppendWhiteColourToEnvironmentFile(BSTR environment_filename) override;
    HRESULT AppendUserDefinedColourToEnvironmentFile(BSTR environment_filename) override;

    // ICalibrationData
    HRESULT GetTimeStampOfLastCalibration(ULONG illuminant, ULONG observer,
                                          ULONG* time_of_last_calibration) override;

    // ICoordinateTranslations, ICoordinateTranslations2
    HRESULT XYZ_to_Lab(__XYZ_coordinate* XYZ, ULONG target_illuminant, ULONG target_observer,
                       __Lab_coordinate** Lab) override;
    HRESULT XYZ_to_LCh(__XYZ_coordinate* XYZ, ULONG illuminant, ULONG observer,
                       __LCh_coordinate** LCh) override;

private:
    CQUASPECT_image_support();
    ~CQUASPECT_image_support();

    // Starts the library on the first call in the process, then loads this object's background
    // colours; a failure leaves the object uninitialised, so the next call tries again.
    void lazy_initialise();

    // The M&S, N5, N7 and user background getters: a stored background as device RGB, always
    // reported in gamut.
    HRESULT stored_background_RGB(colour CQUASPECT_image_support::*background, REFIID interface_id,
                                  ULONG illuminant, ULONG observer,
                                  char enable_chromatic_adaptation,
                                  char mark_out_of_gamut_in_black_enabled, __RGB_coordinate** RGB);

    // The background appenders: the chosen background (the M&S one for a missing user
    // background) appended to the environment file as a named record with an empty name.
    HRESULT append_background(BSTR environment_filename,
                              colour CQUASPECT_image_support::*background);

    // The two difference methods: colour records of both XYZ colours under the pair, compared
    // with the given method.
    HRESULT colour_difference(std::uint32_t method, float standard_X, float standard_Y,
                              float standard_Z, float batch_X, float batch_Y, float batch_Z,
                              ULONG illuminant, ULONG observer, float* overall_delta,
                              float* stimulus_L, float* stimulus_a, float* stimulus_b,
                              float* stimulus_C, float* stimulus_h);

    // Keeps a defined colour as the user background (and in its cache file); an undefined one
    // clears it.
    HRESULT store_user_background(colour background);

    std::atomic<ULONG> references_{0};
    bool initialised_ = false;
    colour MandS_background_;
    colour N5_background_;
    colour N7_background_;
    colour black_background_;
    colour white_background_;
    colour user_background_;
    bool has_user_background_ = false;
    // The images GetImageData read, for the next call on the same file.
    opened_images opened_images_;
};

// The module's lock count: live objects plus LockServer calls.
module_lock_count& component__module_locks();
