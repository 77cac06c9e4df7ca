# Unity batches of the libraries and test programs (see cmake/KbUnity.cmake), written by
# scripts/unity-groups: the files of a batch define no file-local name twice. A file not listed
# compiles on its own; run the script again to batch new files.

kb_unity_group(kb_app 0
    app/Models/CameraMetadata.cpp
    app/Models/CameraReport.cpp
    app/Models/ClipModels.cpp
    app/Models/ClipTimecode.cpp
    app/Models/DrawableDesqueeze.cpp
    app/Models/InterpretedClipMetadata.cpp
    app/Models/LensMetadata.cpp
    app/Models/MetadataCandidate.cpp
    app/Models/MetadataConfidence.cpp
    app/Models/MetadataConflict.cpp
    app/Models/MetadataDisplaySettings.cpp
    app/Models/MetadataSource.cpp
    app/Models/ProductionPreset.cpp
    app/Models/ProductionPresetValidator.cpp
    app/Models/RawClipMetadata.cpp
    app/Models/RawMetadataBundle.cpp)
kb_unity_group(kb_app 1
    app/Models/RawMetadataProviderSettings.cpp
    app/Models/RawSDKMetadata.cpp
    app/Models/RecordingMetadata.cpp
    app/Models/ResolvedCameraMetadata.cpp
    app/Models/ResolvedColorMetadata.cpp
    app/Models/ResolvedTimecodeMetadata.cpp
    app/Models/SDKProviderDiagnostics.cpp
    app/Models/ScanDepth.cpp
    app/Services/Interpreters/BlackmagicMetadataInterpreter.cpp
    app/Services/Interpreters/BrandPlaceholderMetadataInterpreter.cpp
    app/Services/Interpreters/DJIMetadataInterpreter.cpp
    app/Services/Interpreters/InterpreterSupport.cpp
    app/Services/Interpreters/MetadataContext.cpp
    app/Services/Interpreters/MetadataInterpreterRegistry.cpp
    app/Services/Interpreters/MetadataMappingDatabase.cpp
    app/Services/Pipeline/AVFoundationMetadataExtractor.cpp)
kb_unity_group(kb_app 2
    app/Services/Interpreters/FujifilmMetadataInterpreter.cpp
    app/Services/Pipeline/ColorMetadataDetector.cpp
    app/Services/Pipeline/FileScanner.cpp
    app/Services/Pipeline/ImageProperties.cpp
    app/Services/Pipeline/MetadataPipelineRules.cpp
    app/Services/Pipeline/MetadataPipelineService.cpp
    app/Services/Pipeline/RawProviderEnrichment.cpp
    app/Services/Raw/AppRawLibraryRegistry.cpp
    app/Services/Raw/BlackmagicRAWMetadataProvider.cpp
    app/Services/Raw/DefaultRawMetadataProviders.cpp
    app/Services/Raw/PanasonicRAWMetadataProvider.cpp
    app/Services/Raw/ProviderSearchText.cpp
    app/Services/Raw/RawFormatLibraryMetadataProvider.cpp
    app/Services/Raw/RawMetadataProvider.cpp
    app/Services/Raw/RawMetadataProviderRegistry.cpp
    app/Services/Raw/UnavailableRawMetadataProvider.cpp)
kb_unity_group(kb_app 3
    app/Services/Reports/ExportService.cpp
    app/Services/Interpreters/GenericMetadataInterpreter.cpp
    app/Services/Pipeline/MediaAsset.cpp
    app/Services/Raw/BlackmagicRAWAdapter.cpp
    app/Services/Reports/CSVEncoder.cpp
    app/Services/Reports/JSONDataReportEncoder.cpp
    app/Services/Reports/PDFPageState.cpp
    app/Services/Reports/PDFPainter.cpp
    app/Services/Reports/ReportValueLines.cpp
    app/Services/Sidecars/DefaultSidecarMetadataProvider.cpp
    app/Services/Sidecars/SidecarMatch.cpp
    app/Services/Sidecars/SidecarMetadata.cpp
    app/Services/Stills/BlackmagicRAWStills.cpp
    app/Services/Stills/CubeLUT.cpp
    app/Services/Reports/ContactSheetPDFRenderer.cpp
    app/Services/Reports/HTMLReportRenderer.cpp)
kb_unity_group(kb_app 4
    app/Services/Interpreters/InterpretedMetadataApplier.cpp
    app/Services/Stills/FFmpegVideoStills.cpp
    app/Services/Stills/ImageSequenceStills.cpp
    app/Services/Stills/KitStills.cpp
    app/Services/Stills/LUTPreviewRenderer.cpp
    app/Services/Stills/MediaFrameworkStills.cpp
    app/Services/Stills/MetadataPosters.cpp
    app/Services/Stills/PlatformThumbnailService.cpp
    app/Services/Stills/PreviewImageNormalizer.cpp
    app/Services/Stills/QormarkToolStills.cpp
    app/Services/Stills/SonyMXFStills.cpp
    app/Services/Stills/StillFiles.cpp
    app/Services/Stills/StillStrategies.cpp
    app/Services/Stills/ThumbnailGenerator.cpp
    app/Services/Tools/CacheMaintenanceService.cpp
    app/Services/Reports/PDFReportRenderer.cpp)
kb_unity_group(kb_app 5
    app/Services/Interpreters/KinefinityMetadataInterpreter.cpp
    app/Services/Stills/ZORVMXFStills.cpp
    app/Services/Tools/ExifToolAdapter.cpp
    app/Services/Tools/ExifToolSession.cpp
    app/Services/Tools/ExternalToolLocator.cpp
    app/Services/Tools/FFprobeAdapter.cpp
    app/Services/Tools/FFprobeColorProfile.cpp
    app/Services/Tools/FFprobePayload.cpp
    app/Services/Tools/FFprobePreviewStreamSelector.cpp
    app/Services/Tools/FFprobeTechnicalMetadata.cpp
    app/Services/Tools/MediaInfoAdapter.cpp
    app/Services/Tools/MediaInfoMetadataParser.cpp
    app/Services/Tools/MetadataToolResultCache.cpp
    app/Services/Tools/NormalizedMetadata.cpp
    app/Services/Tools/ProcessRunner.cpp
    app/Services/Sidecars/IndexedSidecarMetadataProvider.cpp)
kb_unity_group(kb_app 6
    app/Services/Interpreters/REDMetadataInterpreter.cpp
    app/Services/Tools/MetadataText.cpp
    app/Stores/ClipOverrides.cpp
    app/Stores/ClipTableModel.cpp
    app/Stores/ProductionPrefill.cpp
    app/Stores/QuickLookPreviewer.cpp
    app/Stores/SDKProviderStatus.cpp
    app/Stores/ScanStore.cpp
    app/Stores/ScanStoreColorConsistency.cpp
    app/Stores/ScanStoreOverrides.cpp
    app/Stores/ScanStoreSelection.cpp
    app/Stores/ScanStoreStills.cpp
    app/Stores/SonyColorConsistency.cpp
    app/Stores/StillLoader.cpp
    app/Stores/StillsCache.cpp
    app/Stores/SettingsStore.cpp)
kb_unity_group(kb_app 7
    app/Support/WorkerPool.cpp
    app/Services/Interpreters/SonyMetadataInterpreter.cpp
    app/Stores/ScanStoreExport.cpp
    app/Stores/ScanStoreScanRun.cpp
    app/Support/CachePaths.cpp
    app/Support/FeedUpdater.cpp
    app/Support/FileAttributes.cpp
    app/Support/Formatters.cpp
    app/Support/NativeFiles.cpp
    app/Support/NaturalOrder.cpp
    app/Support/PathRecord.cpp
    app/Support/QuitSignals.cpp
    app/Support/SettingsBackend.cpp
    app/Support/Updater.cpp
    app/Support/Uuid.cpp
    app/Support/Workspace.cpp)
kb_unity_group(kestrelbay_ui 0
    app/App/KestrelbayApp.cpp
    app/App/UpdaterController.cpp
    app/Views/AppSection.cpp
    app/Views/CheckForUpdatesMenuItem.cpp
    app/Views/CheckForUpdatesViewModel.cpp
    app/Views/ClipCellDelegate.cpp
    app/Views/ClipColorProfileMenu.cpp
    app/Views/ClipDesqueezeMenu.cpp
    app/Views/ClipInspectorHero.cpp
    app/Views/ClipInspectorView.cpp
    app/Views/ClipLUTMenu.cpp
    app/Views/ClipStillImage.cpp
    app/Views/ClipTableView.cpp
    app/Views/ClipThumbnailView.cpp
    app/Views/CompactProductionFormView.cpp
    app/Views/ContentUnavailable.cpp)
kb_unity_group(kestrelbay_ui 1
    app/Views/ContentView.cpp
    app/Views/DialogTextPrompt.cpp
    app/Views/ElidedLabel.cpp
    app/Views/EmptyStateCapability.cpp
    app/Views/EmptyStateDropCard.cpp
    app/Views/EmptyStateView.cpp
    app/Views/ExportButtonLabel.cpp
    app/Views/ExportControls.cpp
    app/Views/FileDialogOpenPanel.cpp
    app/Views/GeneralSettingsPane.cpp
    app/Views/IconRegistry.cpp
    app/Views/ImageOpenPanel.cpp
    app/Views/InspectorField.cpp
    app/Views/InspectorSection.cpp
    app/Views/IssueListModel.cpp
    app/Views/IssueListView.cpp)
kb_unity_group(kestrelbay_ui 2
    app/Views/IssuePreviewRow.cpp
    app/Views/IssueRowDelegate.cpp
    app/Views/IssueSidebarSections.cpp
    app/Views/LUTMenuGroupMenu.cpp
    app/Views/LocaleNumberField.cpp
    app/Views/LogoWell.cpp
    app/Views/MainWindow.cpp
    app/Views/MenuCommands.cpp
    app/Views/MetadataSettingsGroup.cpp
    app/Views/MetadataSettingsPane.cpp
    app/Views/PlainButton.cpp
    app/Views/PreviewPanelWindow.cpp
    app/Views/ProductionBottomBar.cpp
    app/Views/ProductionPresetMultiSelect.cpp
    app/Views/ProductionPresetOptionCatalog.cpp
    app/Views/ProductionPresetScanPicker.cpp)
kb_unity_group(kestrelbay_ui 3
    app/Views/ProductionPresetSettingsPane.cpp
    app/Views/RawSDKSettingsPane.cpp
    app/Views/RefreshCoalescer.cpp
    app/Views/RoundedCard.cpp
    app/Views/SDKProviderSettingsRow.cpp
    app/Views/ScanSidebarSections.cpp
    app/Views/ScanStatusView.cpp
    app/Views/ScanWorkspaceView.cpp
    app/Views/SettingsRow.cpp
    app/Views/SettingsSection.cpp
    app/Views/SettingsTab.cpp
    app/Views/SettingsTabBar.cpp
    app/Views/SettingsView.cpp
    app/Views/SettingsWindow.cpp
    app/Views/SidebarClipRow.cpp
    app/Views/SidebarMetricRow.cpp)
kb_unity_group(kestrelbay_ui 4
    app/Views/ReportSettingsPane.cpp
    app/Views/SidebarNavigationRow.cpp
    app/Views/SidebarSection.cpp
    app/Views/SidebarView.cpp
    app/Views/SoftwareUpdateSettingsView.cpp
    app/Views/Spinner.cpp
    app/Views/Stepper.cpp
    app/Views/Theme.cpp
    app/Views/ThumbnailCache.cpp
    app/Views/ToggleSwitch.cpp
    app/Views/UpdateCheckAlert.cpp
    app/Views/WindowPlacement.cpp
    app/Views/WindowState.cpp)
kb_unity_group(qorlib_core 0
    QorLib/Input/AudioMemory.cpp
    QorLib/Input/ChecksumVerification.cpp
    QorLib/Input/ClipComparison.cpp
    QorLib/Input/ComparisonDocuments.cpp
    QorLib/Input/FileReader.cpp
    QorLib/Input/FrameDifferences.cpp
    QorLib/Input/JsonMetadataSource.cpp
    QorLib/Input/MultiReader.cpp
    QorLib/Input/MxfReader.cpp
    QorLib/Input/MxfSource.cpp
    QorLib/Input/Overrides.cpp
    QorLib/Input/QuicktimeAdmdRecord.cpp
    QorLib/Input/QuicktimeAtom.cpp
    QorLib/Input/QuicktimeAtomPayloads.cpp
    QorLib/Input/QuicktimeDynamicMetadata.cpp
    QorLib/Input/QuicktimeColorMetadata.cpp)
kb_unity_group(qorlib_core 1
    QorLib/Input/QuicktimeMetadataConverter.cpp
    QorLib/Input/QuicktimeSource.cpp
    QorLib/Input/ReadFile.cpp
    QorLib/Input/StaticOverrider.cpp
    QorLib/Json/EmbeddedResource.cpp
    QorLib/Logger.cpp
    QorLib/Metadata/Converter/DescriptiveMxfConverter.cpp
    QorLib/Metadata/Converter/DynamicMxfConverter.cpp
    QorLib/Metadata/Converter/MxfEssenceDescriptors.cpp
    QorLib/Metadata/Converter/StaticMxfConverter.cpp
    QorLib/Metadata/Converter/StaticMxfConverterReading.cpp
    QorLib/Metadata/MetadataUtils.cpp
    QorLib/Metadata/ProResAppleUtils.cpp
    QorLib/Mxf/MxfBuilder.cpp
    QorLib/Mxf/MxfError.cpp
    QorLib/Json/IoFormat.cpp)
kb_unity_group(qorlib_core 2
    QorLib/Input/QuicktimeReader.cpp
    QorLib/Json/JsonUtils.cpp
    QorLib/Json/JsonValidator.cpp
    QorLib/Metadata/CsvMetadataConverter.cpp
    QorLib/Mxf/MxfFile.cpp
    QorLib/Output/CsvMetadataWriter.cpp
    QorLib/Output/FileWriter.cpp
    QorLib/Output/JsonMetadataWriter.cpp
    QorLib/Output/WavWriter.cpp
    QorLib/Output/WriteTextFile.cpp
    QorLib/QorLib.cpp
    QorLib/QorLibVersion.cpp
    QorLib/Result.cpp
    QorLib/Utils/Base64.cpp
    QorLib/Utils/IoUtils.cpp
    QorLib/Json/JsonSchemaStore.cpp)
kb_unity_group(qorlib_core 3
    QorLib/Metadata/Converter/MxfConverterUtils.cpp
    QorLib/Utils/Lanczos.cpp
    QorLib/Utils/LargeBuffer.cpp
    QorLib/Utils/MxfInitializer.cpp
    QorLib/Utils/Rational.cpp
    QorLib/Utils/Semaphore.cpp
    QorLib/Utils/ThreadPool.cpp
    QorLib/Json/SchemaLookup.cpp)
kb_unity_group(qorlib_core 4
    QorLib/Input/ClipSourceFactory/ClipSourceFactory.cpp
    QorLib/Output/ClipSinkFactory/ClipSinkFactory.cpp
    QorLib/Metadata/CameraMetadata.cpp)
kb_unity_group(qorlib_core 5
    QorLib/Metadata/SimpleJsonMetadataConverter.cpp
    QorLib/Metadata/EnumText.cpp)
kb_unity_group(qorlib_sdk 0
    QorLib/Input/CvrSource.cpp
    QorLib/Look/LookFile.cpp
    QorLib/Metadata/Sdk/ColorSpace.cpp
    QorLib/Metadata/Sdk/ConstraintsJson.cpp
    QorLib/Metadata/Sdk/DecoderConstraints.cpp
    QorLib/Metadata/Sdk/DecoderParameters.cpp
    QorLib/Metadata/Sdk/DynamicSdkConverter.cpp
    QorLib/Metadata/Sdk/DynamicV3Converter.cpp
    QorLib/Metadata/Sdk/Letterbox.cpp
    QorLib/Metadata/Sdk/ParameterConstraints.cpp
    QorLib/Metadata/Sdk/PictureTrackModel.cpp
    QorLib/Metadata/Sdk/SdkError.cpp
    QorLib/Metadata/Sdk/StaticSdkConverter.cpp
    QorLib/Metadata/Sdk/ZorvRawPrechargeCalculator.cpp
    QorLib/Transform/HdeDecoder/ParameterBufferCache.cpp
    QorLib/Transform/MultiFuture.cpp)
kb_unity_group(qorlib_sdk 1
    QorLib/Look/LookFileBuilder.cpp
    QorLib/Transform/ChainFactories.cpp
    QorLib/Transform/SdkLogWrapper.cpp
    QorLib/Transform/TransformId.cpp)
kb_unity_group(qorlib_sdk 2
    QorLib/Metadata/Sdk/LookTransformConstraints.cpp
    QorLib/Transform/HdeDecoder/HdeDecoderTransform.cpp
    QorLib/Transform/ImageSdkConfig.cpp
    QorLib/Transform/ImageSdkRenderChain.cpp
    QorLib/Transform/ImageSdkTransformChain.cpp
    QorLib/Transform/ProResDecoder/ProResDecoderTransform.cpp
    QorLib/Transform/RenderOutput.cpp
    QorLib/Transform/SdkMemBlock.cpp
    QorLib/Metadata/Sdk/Converter/DecoderParametersElementConverter.cpp)
kb_unity_group(qorlib_sdk 3
    QorLib/Transform/BoxedAllocator.cpp
    QorLib/Transform/TransformRegistry.cpp
    QorLib/Metadata/Sdk/Converter/DynamicIMetaElementConverter.cpp)
kb_unity_group(qorlib_sdk 4
    QorLib/Metadata/Sdk/StaticV3Converter.cpp
    QorLib/Metadata/Sdk/nlohmannJsonFromTo.cpp
    QorLib/Metadata/Sdk/JsonFromTo.cpp)
kb_unity_group(qorlib_sdk 5
    QorLib/Metadata/Sdk/StaticSdkConverterLook.cpp
    QorLib/Transform/HdeDecoder/HdeDecoderFactory.cpp
    QorLib/Transform/QorMemBlock.cpp)
kb_unity_group(qorlib_sdk 6
    QorLib/Transform/ProResDecoder/ProResDecoderFactory.cpp
    QorLib/Metadata/Sdk/ToStringSdk.cpp)
kb_unity_group(qorlib_sdk 7
    QorLib/Transform/ImageSdkRenderer.cpp
    QorLib/Transform/ImageSdkStatic.cpp
    QorLib/Metadata/Sdk/XmlFromTo.cpp)
kb_unity_group(qorlib_sdk 8
    QorLib/Transform/DecoderTransformFactory.cpp
    QorLib/Transform/HdeDecoder/HdeMetalFuture.cpp
    QorLib/Transform/IntraTransformInstance.cpp)
kb_unity_group(qorlib_openexr 0
    QorLib/Metadata/Converter/ExrMetadataConverter.cpp
    QorLib/Output/ExrFileWriter.cpp
    QorLib/Output/ExrWriter.cpp)
kb_unity_group(qorlib_prores 0
    QorLib/Input/ProResDecoder/ProResDecoderImpl.cpp
    QorLib/Output/ProResEncoder/ProResEncoderImpl.cpp
    QorLib/Utils/FfmpegLibrary.cpp)
kb_unity_group(qorcmd_core 0
    QorCmd/AudioSequenceReader.cpp
    QorCmd/CliSchema.cpp
    QorCmd/ClipRun.cpp
    QorCmd/DumpReader.cpp
    QorCmd/DumpWriter.cpp
    QorCmd/FileSequenceReader.cpp
    QorCmd/FileSequenceWriter.cpp
    QorCmd/Job.cpp
    QorCmd/Logger.cpp
    QorCmd/OptionTable.cpp
    QorCmd/ProcessorCopy.cpp
    QorCmd/ProcessorExport.cpp
    QorCmd/VerifyReportSchema.cpp
    QorCmd/VideoSequenceReader.cpp
    QorCmd/ValidateJson.cpp)
kb_unity_group(kb_genericrawkit 0
    GenericRawKit/BridgeBitmap.cpp
    GenericRawKit/ChildProcess.cpp
    GenericRawKit/ExifToolGroups.cpp
    GenericRawKit/KitPreview.cpp
    GenericRawKit/KitText.cpp
    GenericRawKit/KitToolFinder.cpp
    GenericRawKit/KitToolRuns.cpp
    GenericRawKit/MediaFrameGrabber.cpp
    GenericRawKit/MockRawLibrary.cpp
    GenericRawKit/R3DBridgeClient.cpp
    GenericRawKit/RawFormatLibrary.cpp
    GenericRawKit/RawKitEnvironment.cpp
    GenericRawKit/RawLibraryRegistry.cpp
    GenericRawKit/RawMetadataParser.cpp
    GenericRawKit/RawPreviewPoster.cpp
    GenericRawKit/RawClipMetadata.cpp)
kb_unity_group(kb_genericrawkit 1
    GenericRawKit/RawCLIProvider.cpp
    GenericRawKit/RawProcessConcurrencyLimiter.cpp
    GenericRawKit/RawProcessError.cpp
    GenericRawKit/RawProcessRunner.cpp
    GenericRawKit/RawRecordJson.cpp
    GenericRawKit/TextDecoding.cpp
    GenericRawKit/ToolJson.cpp
    GenericRawKit/RawPreviewImage.cpp
    GenericRawKit/RawPreviewOptions.cpp)
kb_unity_group(zorv_image_sdk 0
    platform/ZorvImageSdk/src/Accessor.cpp
    platform/ZorvImageSdk/src/AsyncSample.cpp
    platform/ZorvImageSdk/src/CachingAllocator.cpp
    platform/ZorvImageSdk/src/CommandBufferFuture.cpp
    platform/ZorvImageSdk/src/CpuDevice.cpp
    platform/ZorvImageSdk/src/CubeText.cpp
    platform/ZorvImageSdk/src/DeviceManager.cpp
    platform/ZorvImageSdk/src/HostTaskFuture.cpp
    platform/ZorvImageSdk/src/InterfaceObject.cpp
    platform/ZorvImageSdk/src/LookColorSpaces.cpp
    platform/ZorvImageSdk/src/LookElements.cpp
    platform/ZorvImageSdk/src/LookRenderer.cpp
    platform/ZorvImageSdk/src/Memory.cpp
    platform/ZorvImageSdk/src/MetaElement.cpp
    platform/ZorvImageSdk/src/Platform.cpp
    platform/ZorvImageSdk/src/LookIO.cpp)
kb_unity_group(zorv_image_sdk 1
    platform/ZorvImageSdk/src/LookFileCodec.cpp
    platform/ZorvImageSdk/src/Sdk.cpp
    platform/ZorvImageSdk/src/SimulatedGpuDevice.cpp
    platform/ZorvImageSdk/src/TaskExecutor.cpp
    platform/ZorvImageSdk/src/TestKnobs.cpp
    platform/ZorvImageSdk/src/Types.cpp
    platform/ZorvImageSdk/src/Transform/PixelFormats.cpp
    platform/ZorvImageSdk/src/Transform/RawDevelop.cpp
    platform/ZorvImageSdk/src/Transform/RawPacking.cpp
    platform/ZorvImageSdk/src/Transform/RgbResample.cpp
    platform/ZorvImageSdk/src/Transform/RowRunner.cpp
    platform/ZorvImageSdk/src/Transform/ZorvCoreCodec.cpp)
kb_unity_group(zorv_image_sdk 2
    platform/ZorvImageSdk/src/PropertyValue.cpp
    platform/ZorvImageSdk/src/RawHeader.cpp
    platform/ZorvImageSdk/src/Reflect.cpp
    platform/ZorvImageSdk/src/TransformInstance.cpp
    platform/ZorvImageSdk/src/Xml.cpp
    platform/ZorvImageSdk/src/Transform/FactoryBase.cpp
    platform/ZorvImageSdk/src/Transform/FrameIo.cpp
    platform/ZorvImageSdk/src/Transform/InstanceBase.cpp
    platform/ZorvImageSdk/src/Transform/OwnAbstraction.cpp
    platform/ZorvImageSdk/src/Transform/PixelFormatConverterInstance.cpp
    platform/ZorvImageSdk/src/Transform/ZorvCoreDecoderInstance.cpp
    platform/ZorvImageSdk/src/Transform/ZorvRawDecoderInstance.cpp
    platform/ZorvImageSdk/src/LookManipulator.cpp)
kb_unity_group(zorvmxf 0
    zorvmxf/src/Base64.cpp
    zorvmxf/src/JsonText.cpp
    zorvmxf/src/Klv.cpp
    zorvmxf/src/LegacyConversions.cpp
    zorvmxf/src/LibraryFrame.cpp
    zorvmxf/src/Utilities.cpp
    zorvmxf/src/read/ClipSubdescriptor.cpp
    zorvmxf/src/read/ContentPackage.cpp
    zorvmxf/src/read/DescriptorItems.cpp
    zorvmxf/src/read/DynamicMetadata.cpp
    zorvmxf/src/read/FileQueries.cpp
    zorvmxf/src/read/HeaderLookups.cpp
    zorvmxf/src/read/MetadataVariants.cpp
    zorvmxf/src/read/PackagesTracks.cpp
    zorvmxf/src/read/PartitionRead.cpp
    zorvmxf/src/Crc32c.cpp)
kb_unity_group(zorvmxf 1
    zorvmxf/src/read/FileOpen.cpp
    zorvmxf/src/read/ProcessingSubdescriptors.cpp
    zorvmxf/src/read/SoundDataDescriptors.cpp
    zorvmxf/src/read/StreamingParser.cpp
    zorvmxf/src/write/Builder.cpp
    zorvmxf/src/write/BuilderMetadata.cpp
    zorvmxf/src/write/CpLayout.cpp
    zorvmxf/src/write/CpTemplate.cpp
    zorvmxf/src/write/FileCreate.cpp
    zorvmxf/src/write/Finalise.cpp
    zorvmxf/src/write/HeaderSets.cpp
    zorvmxf/src/write/RecoveredWrite.cpp
    zorvmxf/src/write/WriteStack.cpp
    zorvmxf/src/DescriptiveSets.cpp)
kb_unity_group(zorvmxf 2
    zorvmxf/src/read/IndexTable.cpp
    zorvmxf/src/write/FrameMetadataWrite.cpp
    zorvmxf/src/write/FrameWrite.cpp
    zorvmxf/src/KeyTable.cpp)
kb_unity_group(zorvmxf 3
    zorvmxf/src/read/Recovery.cpp
    zorvmxf/src/write/PartitionWrite.cpp
    zorvmxf/src/LutDesignFrameLine.cpp)
kb_unity_group(app_tests 0
    tests/app/AVFoundationMetadataExtractorTest.cpp
    tests/app/BlackmagicRAWAdapterTest.cpp
    tests/app/CSVEncoderTest.cpp
    tests/app/CameraReportTest.cpp
    tests/app/ColorMetadataDetectorTest.cpp
    tests/app/DefaultRawMetadataProvidersTest.cpp
    tests/app/ExifToolAdapterTest.cpp
    tests/app/ExifToolInterpretationEndToEndTest.cpp
    tests/app/ExportEndToEndTest.cpp
    tests/app/ExternalToolLocatorTest.cpp
    tests/app/FFmpegVideoStillsTest.cpp
    tests/app/FFprobeAdapterTest.cpp)
kb_unity_group(app_tests 1
    tests/app/CacheMaintenanceServiceTest.cpp
    tests/app/ExifToolSessionTest.cpp)
kb_unity_group(app_tests 2
    tests/app/ClipModelsTest.cpp
    tests/app/MetadataPipelineModelsTest.cpp)
kb_unity_group(app_tests 3
    tests/app/ClipOverridesTest.cpp
    tests/app/DefaultSidecarMetadataProviderTest.cpp
    tests/app/FFprobeColorProfileTest.cpp
    tests/app/FFprobePayloadTest.cpp
    tests/app/FFprobePreviewStreamSelectorTest.cpp
    tests/app/FileScannerTest.cpp
    tests/app/HTMLReportRendererTest.cpp
    tests/app/IMFAndDCPXMLParserTest.cpp
    tests/app/IndexedSidecarMetadataProviderTest.cpp
    tests/app/InterpretedMetadataApplierTest.cpp
    tests/app/InventoryEndToEndTest.cpp
    tests/app/JSONDataReportEncoderTest.cpp)
kb_unity_group(app_tests 4
    tests/app/FFprobeTechnicalMetadataTest.cpp
    tests/app/ImageSequenceStillsTest.cpp
    tests/app/KinefinitySlateParserTest.cpp
    tests/app/KitStillsTest.cpp
    tests/app/KitsEndToEndTest.cpp
    tests/app/LUTPreviewRendererTest.cpp
    tests/app/MediaFrameworkStillsTest.cpp
    tests/app/MediaInfoAdapterTest.cpp
    tests/app/MediaInfoMetadataParserTest.cpp
    tests/app/MetadataMappingDatabaseTest.cpp
    tests/app/MetadataPipelineServiceTest.cpp
    tests/app/MetadataToolResultCacheTest.cpp)
kb_unity_group(app_tests 5
    tests/app/JsonCodingTest.cpp
    tests/app/ProductionPresetTest.cpp
    tests/app/RawSDKMetadataTest.cpp)
kb_unity_group(app_tests 6
    tests/app/MetadataDisplaySettingsTest.cpp
    tests/app/MetadataInterpreterRegistryTest.cpp
    tests/app/NormalizedMetadataTest.cpp
    tests/app/PlatformThumbnailServiceTest.cpp
    tests/app/PreviewImageNormalizerTest.cpp
    tests/app/ProductionPresetValidatorTest.cpp
    tests/app/QormarkToolStillsTest.cpp
    tests/app/RawMetadataProviderRegistryTest.cpp
    tests/app/RawMetadataProvidersTest.cpp
    tests/app/RawProviderEnrichmentTest.cpp
    tests/app/ScanDepthTest.cpp
    tests/app/SettingsBackendTest.cpp)
kb_unity_group(app_tests 7
    tests/app/MetadataInterpretersTest.cpp
    tests/app/MetadataResolverTest.cpp
    tests/app/SettingsStoreTest.cpp
    tests/app/SonyColorConsistencyTest.cpp
    tests/app/SonyNonRealTimeMetaParserTest.cpp
    tests/app/ToolOutputApplierTest.cpp
    tests/app/WorkspaceTest.cpp
    tests/app/ZORVMXFStillsTest.cpp)
kb_unity_group(app_gui_tests 0
    tests/app/ContactSheetPDFRendererGuiTest.cpp
    tests/app/ExportServiceGuiTest.cpp
    tests/app/MetadataPostersGuiTest.cpp
    tests/app/SonyMXFStillsGuiTest.cpp)
kb_unity_group(app_gui_tests 1
    tests/app/ScanStoreExportGuiTest.cpp
    tests/app/ScanStoreGuiTest.cpp
    tests/app/ScanStorePostScanGuiTest.cpp
    tests/app/ScanStoreStillsGuiTest.cpp)
kb_unity_group(views_gui_tests 0
    tests/app/Views/AppSectionTest.cpp
    tests/app/Views/GeneralSettingsPaneTest.cpp
    tests/app/Views/IssueListViewTest.cpp
    tests/app/Views/KestrelbayAppTest.cpp
    tests/app/Views/KestrelbayEndToEndTest.cpp
    tests/app/Views/MenuCommandsTest.cpp
    tests/app/Views/MetadataSettingsPaneTest.cpp
    tests/app/Views/ProductionPresetMultiSelectTest.cpp
    tests/app/Views/ProductionPresetOptionCatalogTest.cpp
    tests/app/Views/ProductionPresetSettingsPaneTest.cpp
    tests/app/Views/RawSDKSettingsPaneTest.cpp
    tests/app/Views/ReportSettingsPaneTest.cpp)
kb_unity_group(views_gui_tests 1
    tests/app/Views/ClipInspectorHeroTest.cpp
    tests/app/Views/ClipInspectorViewTest.cpp
    tests/app/Views/ClipOverrideMenusTest.cpp
    tests/app/Views/ClipStillImageTest.cpp
    tests/app/Views/CompactProductionFormViewTest.cpp
    tests/app/Views/EmptyStateViewTest.cpp
    tests/app/Views/ExportControlsTest.cpp
    tests/app/Views/ProductionBottomBarTest.cpp
    tests/app/Views/ProductionPresetScanPickerTest.cpp)
kb_unity_group(views_gui_tests 2
    tests/app/Views/ScanWorkspaceViewTest.cpp
    tests/app/Views/SidebarViewTest.cpp)
kb_unity_group(views_gui_tests 3
    tests/app/Views/SettingsSectionTest.cpp
    tests/app/Views/SettingsWindowTest.cpp
    tests/app/Views/SharedWidgetsTest.cpp
    tests/app/Views/SoftwareUpdateTest.cpp)
kb_unity_group(QorLib_tests 0
    tests/QorLib/Base64Test.cpp
    tests/QorLib/DescriptiveSetJsonTest.cpp
    tests/QorLib/EmbeddedSchemasTest.cpp
    tests/QorLib/MxfErrorTest.cpp
    tests/QorLib/MxfFileTest.cpp
    tests/QorLib/MxfInitializerTest.cpp
    tests/QorLib/PathsTest.cpp
    tests/QorLib/ResultTest.cpp
    tests/QorLib/SchemaLookupTest.cpp)
kb_unity_group(QorLib_tests 1
    tests/QorLib/ClipComparisonTest.cpp
    tests/QorLib/SourceDecoratorsTest.cpp)
kb_unity_group(QorLib_tests 2
    tests/QorLib/ClipFactoryRegistryTest.cpp
    tests/QorLib/DynamicMxfConverterTest.cpp
    tests/QorLib/ExrMetadataConverterTest.cpp
    tests/QorLib/MxfSinkFactoryTest.cpp)
kb_unity_group(QorLib_tests 3
    tests/QorLib/CsvMetadataConverterTest.cpp
    tests/QorLib/EnumTextTest.cpp
    tests/QorLib/JsonUtilsTest.cpp
    tests/QorLib/MetadataJsonTest.cpp)
kb_unity_group(QorLib_tests 4
    tests/QorLib/HdeDecoderCpuTest.cpp
    tests/QorLib/HdeDecoderMetalTest.cpp)
kb_unity_group(QorLib_tests 5
    tests/QorLib/MessageQueueTest.cpp
    tests/QorLib/SemaphoreTest.cpp)
kb_unity_group(QorLib_tests 6
    tests/QorLib/MxfConverterUtilsTest.cpp
    tests/QorLib/StaticMxfConverterTest.cpp)
kb_unity_group(QorLib_tests 7
    tests/QorLib/MxfSourceFuzzTest.cpp
    tests/QorLib/MxfSourceRecoveryTest.cpp
    tests/QorLib/QuicktimeDynamicMetadataTest.cpp)
kb_unity_group(QorLib_tests 8
    tests/QorLib/ProResDecoderImplTest.cpp
    tests/QorLib/ProResEncoderImplTest.cpp)
kb_unity_group(QorLib_tests 9
    tests/QorLib/QuicktimeAtomTest.cpp
    tests/QorLib/QuicktimeColorMetadataTest.cpp
    tests/QorLib/QuicktimeFuzzTest.cpp
    tests/QorLib/QuicktimeReaderTest.cpp
    tests/QorLib/QuicktimeSourceTest.cpp)
kb_unity_group(QorLibSdk_tests 0
    tests/QorLib/Sdk/ChainFactoriesTest.cpp
    tests/QorLib/Sdk/DecoderParametersElementTest.cpp
    tests/QorLib/Sdk/DecoderParametersTest.cpp
    tests/QorLib/Sdk/JsonFromToTest.cpp
    tests/QorLib/Sdk/LookElementTest.cpp
    tests/QorLib/Sdk/SdkConverterTest.cpp
    tests/QorLib/Sdk/SdkRecordsTest.cpp
    tests/QorLib/Sdk/XmlFromToTest.cpp)
kb_unity_group(QorLibSdk_tests 1
    tests/QorLib/Sdk/LookFileBuilderTest.cpp
    tests/QorLib/Sdk/LookFileTest.cpp)
kb_unity_group(QorLibSdk_tests 2
    tests/QorLib/Sdk/LookTransformFactoryTest.cpp
    tests/QorLib/Sdk/SdkErrorTest.cpp
    tests/QorLib/Sdk/ToStringSdkTest.cpp)
kb_unity_group(zorvmxf_tests 0
    tests/zorvmxf/Base64Test.cpp
    tests/zorvmxf/Crc32cTest.cpp
    tests/zorvmxf/FuzzCorpusTest.cpp
    tests/zorvmxf/HeaderLookupsTest.cpp
    tests/zorvmxf/KeyTableTest.cpp
    tests/zorvmxf/LibraryFrameTest.cpp
    tests/zorvmxf/StaticModeTest.cpp
    tests/zorvmxf/UtilitiesTest.cpp)
kb_unity_group(zorvmxf_tests 1
    tests/zorvmxf/BuilderTest.cpp
    tests/zorvmxf/CpLayoutTest.cpp)
kb_unity_group(zorvmxf_tests 2
    tests/zorvmxf/ClipSubdescriptorTest.cpp
    tests/zorvmxf/DescriptiveSetsTest.cpp
    tests/zorvmxf/FileOpenTest.cpp
    tests/zorvmxf/FileQueriesTest.cpp
    tests/zorvmxf/FrameMetadataWriteTest.cpp
    tests/zorvmxf/LegacyConversionsTest.cpp
    tests/zorvmxf/LegacyVariantTest.cpp
    tests/zorvmxf/LutDesignFrameLineTest.cpp
    tests/zorvmxf/PartitionPackTest.cpp
    tests/zorvmxf/RecoveryStaticModeTest.cpp
    tests/zorvmxf/RecoveryTest.cpp
    tests/zorvmxf/StaticModeOpenTest.cpp)
kb_unity_group(zorvmxf_tests 3
    tests/zorvmxf/ContentPackageTest.cpp
    tests/zorvmxf/CpTemplateTest.cpp
    tests/zorvmxf/DynamicMetadataTest.cpp
    tests/zorvmxf/ForeignFilesTest.cpp)
kb_unity_group(zorvmxf_tests 4
    tests/zorvmxf/FileCreateTest.cpp
    tests/zorvmxf/FrameWriteTest.cpp)
kb_unity_group(zorvmxf_tests 5
    tests/zorvmxf/FinaliseTest.cpp
    tests/zorvmxf/PartitionWriteTest.cpp
    tests/zorvmxf/WriteRoundTripTest.cpp)
kb_unity_group(zorvmxf_tests 6
    tests/zorvmxf/PictureDescriptorTest.cpp
    tests/zorvmxf/StreamingParserTest.cpp)
kb_unity_group(ZorvImageSdk_tests 0
    tests/platform/ZorvImageSdk/AsyncSampleTest.cpp
    tests/platform/ZorvImageSdk/SdkTest.cpp
    tests/platform/ZorvImageSdk/SharedPtrTest.cpp)
kb_unity_group(ZorvImageSdk_tests 1
    tests/platform/ZorvImageSdk/LookIOTest.cpp
    tests/platform/ZorvImageSdk/MetaElementTest.cpp
    tests/platform/ZorvImageSdk/PropertyCastTest.cpp
    tests/platform/ZorvImageSdk/ReflectTest.cpp
    tests/platform/ZorvImageSdk/XmlTest.cpp)
kb_unity_group(ZorvImageSdk_tests 2
    tests/platform/ZorvImageSdk/OwnTransformsChainTest.cpp
    tests/platform/ZorvImageSdk/PixelFormatConverterTest.cpp
    tests/platform/ZorvImageSdk/ZorvCoreDecoderTest.cpp)
kb_unity_group(ZorvImageSdk_tests 3
    tests/platform/ZorvImageSdk/PixelFormatsTest.cpp
    tests/platform/ZorvImageSdk/RawDevelopTest.cpp
    tests/platform/ZorvImageSdk/RawPackingTest.cpp
    tests/platform/ZorvImageSdk/RgbResampleTest.cpp
    tests/platform/ZorvImageSdk/TransferCurvesTest.cpp)
kb_unity_group(GenericRawKit_tests 0
    tests/GenericRawKit/MediaFrameGrabberTest.cpp
    tests/GenericRawKit/MockRawLibraryTest.cpp
    tests/GenericRawKit/RawCLIProviderTest.cpp
    tests/GenericRawKit/RawMetadataParserTest.cpp
    tests/GenericRawKit/ToolJsonTest.cpp)
kb_unity_group(GenericRawKit_tests 1
    tests/GenericRawKit/RawProcessConcurrencyLimiterTest.cpp
    tests/GenericRawKit/RawProcessRunnerTest.cpp)
kb_unity_group(QorCmd_tests 0
    tests/QorCmd/MxfRecoveryEndToEndTest.cpp
    tests/QorCmd/QorCmdEndToEndTest.cpp)
kb_unity_group(R3DKit_gui_tests 0
    tests/R3DKit/BridgeBitmapTest.cpp
    tests/R3DKit/R3DBridgeClientGuiTest.cpp)
